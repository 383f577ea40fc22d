// Shared set-up of the share integration tests: the emulator world of
// tests/support/emulator_test.h, a scripted host that can stand in for the share host, and the
// answers and texts the tests script and compare.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "devserver/emulator.h"
#include "devserver/scripted_host.h"
#include "tests/support/emulator_test.h"

namespace qitong::testutil {

// The user-agent line every share-host request of the client carries.
inline constexpr const char* kShareAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";

inline devserver::ScriptedAnswer Html(std::string body) {
  devserver::ScriptedAnswer answer;
  answer.body = std::move(body);
  return answer;
}

inline devserver::ScriptedAnswer JsonAnswer(std::string body) {
  devserver::ScriptedAnswer answer;
  answer.contentType = "application/json";
  answer.body = std::move(body);
  return answer;
}

inline devserver::ScriptedAnswer Redirect(std::string location, int status = 302) {
  devserver::ScriptedAnswer answer;
  answer.status = status;
  answer.extraHeaderLines.push_back("Location: " + location);
  return answer;
}

// `utf8` with every non-ASCII character written as a JSON escape (backslash, "u", four hex
// digits; surrogate pairs above U+FFFF), as a PHP service's json_encode writes its answers.
inline std::string JsonEscaped(const std::string& utf8) {
  std::string out;
  static const char* hex = "0123456789abcdef";
  auto unit = [&](unsigned value) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
  };
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    unsigned code = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += extra + 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

// The UTF-8 form of a code-936 text, for readable comparisons.
inline std::string U8(const std::string& gbk) { return core::GbkToUtf8(gbk); }
inline std::string G(const std::string& utf8) { return core::Utf8ToGbk(utf8); }

// The emulator world, and a scripted host that can stand in for the share host.
class ShareTestBase : public EmulatorTest {
 protected:
  // Starts the scripted host and makes it the share host, named `hostName` + ":" + its port
  // (the certificate covers 127.0.0.1 and localhost); the share domain is that same text.
  devserver::ScriptedHost& StartScriptedShareHost(const std::string& hostName = "127.0.0.1") {
    EXPECT_TRUE(StartScriptedHost()) << LastError();
    const std::string host = scriptedHost_->Host();
    shareHost_ = hostName + host.substr(host.find(':'));
    EXPECT_TRUE(SetService("分享主机", shareHost_) && SetService("分享域名", shareHost_))
        << LastError();
    return *scriptedHost_;
  }

  // "https://" + the scripted share host + path.
  std::string ScriptedUrl(const std::string& path) const { return "https://" + shareHost_ + path; }

  std::string shareHost_;
};

// The paths (with query) of `requests`, in order.
inline std::vector<std::string> Targets(const std::vector<devserver::RecordedRequest>& requests) {
  std::vector<std::string> targets;
  for (const auto& request : requests) targets.push_back(request.method + " " + request.target);
  return targets;
}

}  // namespace qitong::testutil
