// Fuzz target for the reading of share pages: the fields of a folder share page and its listing
// form, the HTML text of a page title, and the reads the direct-link resolver makes on a file's
// share page, its frame page and the script answer. No request is made: the pages are the input.
//
// The resolver reads its pages inline, between its requests; ReadFileSharePage below makes the
// same reads in the same order on the same markers, so that a change there must be mirrored here.
//
// Input: option byte (bit 0: the pages are code-936 text already, else UTF-8 as the service
// sends them), then fields: share page \0 frame page \0 script answer \0 password.
// Properties checked:
// - a form body holds exactly its own fields: every value is percent-encoded, so no value can
//   add a field or a byte outside the form alphabet;
// - decoding character references never makes a text longer, and leaves a text without "&"
//   as it is;
// - a probe address built from the script answer counts as a web address only when it starts
//   with "http".
#include <cstdint>
#include <string>

#include "core/json_object.h"
#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "share/direct_link.h"
#include "share/html_text.h"
#include "share/shared_folder.h"

namespace {

using qitong::fuzz::FieldInput;
namespace core = qitong::core;
namespace share = qitong::share;
using core::literals::operator""_gbk;

std::string FormValue(std::string_view text) { return core::UrlEncode(text, true, true); }

bool IsFormByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '%' || c == '=' || c == '&';
}

void CheckFormBody(const std::string& body, int fields, std::string_view input) {
  int separators = 0;
  for (char c : body) {
    QITONG_FUZZ_CHECK(IsFormByte(c), input);
    if (c == '&') ++separators;
  }
  QITONG_FUZZ_CHECK(separators == fields - 1, input);
}

void CheckHtmlText(std::string_view html) {
  const std::string text = share::DecodeHtmlText(html);
  QITONG_FUZZ_CHECK(text.size() <= html.size(), html);
  if (html.find('&') == std::string_view::npos) QITONG_FUZZ_CHECK(text == html, html);
}

struct FileSharePage {
  std::string fileName, fileSize, scriptPath, form;
  bool usable = false;  // the script path keeps the request on the share host
};

// The resolver's reads of a file's share page and frame page, as it makes them.
FileSharePage ReadFileSharePage(const std::string& page, const std::string& framePage,
                                std::string_view password) {
  FileSharePage read;
  const std::string frame = core::TextBetween(page, "src=\"/fn", "\"");
  if (!frame.empty()) {
    const std::string title =
        core::ReplaceText(core::TextBetween(page, "<title>", "</title>"), " - 栖桐云"_gbk, "");
    CheckHtmlText(title);
    read.fileName = share::DecodeHtmlText(title);
    read.fileSize = core::TextBetween(page, "文件大小：</span>"_gbk, "<br>");
    read.scriptPath = core::TextBetween(framePage, "url : '", "'");
    read.form = "action=" + FormValue(core::TextBetween(framePage, "'action':'", "'")) +
                "&sign=" + FormValue(core::TextBetween(framePage, "'sign':'", "'")) +
                "&p=" + FormValue(password);
    CheckFormBody(read.form, 3, framePage);
  } else {
    read.fileSize = core::TextBetween(page, "大小："_gbk, "<");
    read.form = core::TextBetween(page, "data : '", "'") + FormValue(password);
    read.scriptPath = core::TextBetween(page, "url : '", "'");
  }
  read.usable = !read.scriptPath.empty() && read.scriptPath.front() == '/';
  return read;
}

void CheckScriptAnswer(std::string_view answerText) {
  core::JsonObject answer;
  answer.Parse(answerText);
  const std::string status = answer.GetText("zt");
  const std::string info = answer.GetText("inf");
  const std::string probe = answer.GetText("dom") + "/file/" + answer.GetText("url");
  QITONG_FUZZ_CHECK(info.find('\0') == std::string::npos, answerText);
  if (share::IsWebAddress(probe)) {
    QITONG_FUZZ_CHECK(core::FindText(probe, "http", 1, true) == 1, probe);
  }
  (void)status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size);
  const bool alreadyText = input.Bit(0);
  auto text = [&](std::size_t i) {
    return alreadyText ? std::string(input.Field(i)) : core::Utf8ToGbk(input.Field(i));
  };
  const std::string page = text(0);
  const std::string framePage = text(1);
  const std::string_view answerText = input.Field(2);
  const std::string_view password = input.Field(3);

  const share::SharedFolderForm form = share::ReadSharedFolderForm(page);
  CheckFormBody(share::SharedFolderFormBody(form, password), 10, page);
  CheckHtmlText(page);

  const FileSharePage read = ReadFileSharePage(page, framePage, password);
  QITONG_FUZZ_CHECK(read.fileName.size() <= page.size() && read.fileSize.size() <= page.size(),
                    page);
  CheckScriptAnswer(answerText);
  return 0;
}
