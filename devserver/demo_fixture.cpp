// The built-in demo fixture (the same text as tests/fixtures/devserver/demo.json).
#include "devserver/emulator.h"

namespace qitong::devserver {

// Returns the demo fixture as a view of a static literal, which stays valid for the whole run. The
// literal is raw, so its backslash escapes reach the JSON parser undecoded.
std::string_view DemoFixtureJson() {
  static constexpr std::string_view kDemo = R"JSON({
  "accounts": [
    {
      "account": "demo",
      "password": "demo1234",
      "uid": "10001",
      "user_code": "demo",
      "files": [
        {"id": "48100001", "name": "欢迎使用.txt", "content": "欢迎使用栖桐云盘！\r\n"}
      ],
      "folders": [
        {"id": "5100001", "name": "我的文档", "files": [
          {"id": "48100002", "name": "报告.pdf", "size": 245760}
        ]}
      ]
    }
  ]
})JSON";
  return kDemo;
}

}  // namespace qitong::devserver
