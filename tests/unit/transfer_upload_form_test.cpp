// The multipart upload body: template, boundary, adjusted names, MIME tables, date text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/text.h"
#include "transfer/file_times.h"
#include "transfer/mime_types.h"
#include "transfer/upload_form.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;

// Works from left to right and returns the changed copy. An empty `from` must not be passed with
// the default `times`, since find would match at each position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to,
                     int times = -1) {
  std::size_t at = 0;
  // A `times` of -1 counts down away from zero and so sets no limit, while 1 stops after the first
  // match.
  while (times != 0 && (at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
    // again.
    at += to.size();
    --times;
  }
  return text;
}

// The template of the upload body with its placeholders, as the service's form sends it.
const char kTemplateUtf8[] =
    "------WebKitFormBoundaryeGCDJwoQEiqYHenN\r\nContent-Disposition: form-data; "
    "name=\"task\"\r\n\r\n1\r\n------WebKitFormBoundaryeGCDJwoQEiqYHenN\r\nContent-Disposition: "
    "form-data; name=\"folder_id\"\r\n\r\n文件夹ID\r\n------WebKitFormBoundaryeGCDJwoQEiqYHenN\r\n"
    "Content-Disposition: form-data; name=\"id\"\r\n\r\nWU_FILE_1\r\n------"
    "WebKitFormBoundaryeGCDJwoQEiqYHenN\r\nContent-Disposition: form-data; "
    "name=\"name\"\r\n\r\n文件名\r\n------WebKitFormBoundaryeGCDJwoQEiqYHenN\r\nContent-"
    "Disposition: form-data; name=\"type\"\r\n\r\n文件类型\r\n------"
    "WebKitFormBoundaryeGCDJwoQEiqYHenN\r\nContent-Disposition: form-data; "
    "name=\"lastModifiedDate\"\r\n\r\n修改时间\r\n------WebKitFormBoundaryeGCDJwoQEiqYHenN\r\n"
    "Content-Disposition: form-data; name=\"size\"\r\n\r\n文件大小\r\n------"
    "WebKitFormBoundaryeGCDJwoQEiqYHenN\r\nContent-Disposition: form-data; name=\"upload_file\"; "
    "filename=\"文件名\"\r\nContent-Type: 文件类型\r\n\r\n";

// Compares the whole head byte for byte with the template filled in by hand, so a changed field
// order, a missing blank line or a wrong line ending fails here.
TEST(UploadForm, HeadIsTheFilledTemplateAndTailClosesTheBody) {
  const std::string name = "报告 2019.epub"_gbk;
  const std::string date = "Tue Mar 05 2019 09:07:03 GMT+0800 (中国标准时间)"_gbk;
  UploadForm form = BuildUploadForm(name, "1234", 5678, date);

  std::string expected = kTemplateUtf8;  // placeholders are UTF-8 here; values are bytes
  expected = Replaced(expected, "文件夹ID", "1234");
  // Fills both places at once: the "name" field and the filename parameter of the file part.
  expected = Replaced(expected, "文件名", "报告 2019.epub");  // UTF-8 on the wire
  expected = Replaced(expected, "文件大小", "5678");
  // The type placeholder stands twice and the two values differ, so each call replaces one. The
  // first takes the "type" field, whose value has a space; after that the first one left is the
  // Content-Type of the file part, whose value has a plus sign.
  expected = Replaced(expected, "文件类型", "application/epub zip", 1);
  expected = Replaced(expected, "文件类型", "application/epub+zip", 1);
  // The date goes in as its code page 936 bytes, unlike the name, so the expected head holds two
  // encodings side by side.
  expected = Replaced(expected, "修改时间", date);
  EXPECT_EQ(form.head, expected);
  // The leading CRLF ends the file's bytes, and the two hyphens after the boundary mark the end of
  // the multipart body.
  EXPECT_EQ(form.tail, "\r\n------WebKitFormBoundaryeGCDJwoQEiqYHenN--");
  // The date's "中国标准时间" goes out in code page 936.
  EXPECT_NE(form.head.find("\xD6\xD0\xB9\xFA\xB1\xEA\xD7\xBC\xCA\xB1\xBC\xE4"), std::string::npos);
  // The boundary parameter has four leading hyphens, while the delimiter lines in the body have
  // six, because multipart puts two more before the boundary. The last header line has no CRLF
  // after it.
  EXPECT_EQ(UploadHeaderText(),
            "Content-Type: multipart/form-data; boundary=----WebKitFormBoundaryeGCDJwoQEiqYHenN\r\n"
            "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/69.0.3497.100 Safari/537.36");
}

TEST(UploadForm, TheFileNameCannotLeaveItsQuotesOrItsLine) {
  // Quote, CR and LF are written as browsers write them in a filename; every other byte of a
  // name stays what it is, in the "name" field always.
  struct Case {
    const char* name;      // UTF-8 here, code page 936 into the form
    const char* filename;  // the filename parameter as sent (UTF-8)
  };
  // A percent sign is not escaped, so a name that already holds "%22" is sent exactly like one
  // whose quote was escaped. Semicolons, single quotes, backslashes and tabs pass unchanged too.
  const Case cases[] = {
      {"a\"; name=\"folder_id.txt", "a%22; name=%22folder_id.txt"},
      {"line\r\nX-Injected: 1.txt", "line%0D%0AX-Injected: 1.txt"},
      {"cr\ronly\n.txt", "cr%0Donly%0A.txt"},
      {"\"\".txt", "%22%22.txt"},
      {"报告 2019.epub", "报告 2019.epub"},
      {"表格（终版）.xls", "表格（终版）.xls"},
      {"100% 完成.txt", "100% 完成.txt"},
      {"%22 already.txt", "%22 already.txt"},
      {"semi;colon=x 'q' \\ tab\t.txt", "semi;colon=x 'q' \\ tab\t.txt"},
  };
  const std::string lineStart = "Content-Disposition: form-data; name=\"upload_file\"; filename=\"";
  for (const Case& c : cases) {
    const UploadForm form = BuildUploadForm(core::Utf8ToGbk(c.name), "7", 1, "d");
    // The opening text occurs just in the file part, so the match cannot land on the "name" field,
    // even though that field carries the same raw name.
    const std::size_t at = form.head.find(lineStart);
    ASSERT_NE(at, std::string::npos) << c.name;
    // The line is taken up to its first CRLF. A line break let through from the name would cut it
    // short, and the comparison below would fail.
    const std::size_t end = form.head.find("\r\n", at);
    EXPECT_EQ(form.head.substr(at, end - at), lineStart + c.filename + "\"") << c.name;
    EXPECT_EQ(PartHeaderValue(c.name), c.filename) << c.name;
    // The name field carries the name itself, and the file part's header lines stay two.
    EXPECT_NE(form.head.find("name=\"name\"\r\n\r\n" + std::string(c.name) + "\r\n"),
              std::string::npos)
        << c.name;
    // Compares everything from the end of that line to the end of the head, so an extra header
    // line from the name would show up here.
    EXPECT_EQ(form.head.substr(end),
              "\r\nContent-Type: " + MimeTypeForName(core::Utf8ToGbk(c.name), PartMimeTable()) +
                  "\r\n\r\n")
        << c.name;
  }
}

TEST(UploadForm, NamesGetTheKeEndings) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A name without an extension gets ".*.ke", one with an extension outside the accepted ones gets
  // ".ke", and an accepted one stays, whatever its case. Two edge cases: "trailing." counts as
  // having an extension, but "dot. space" does not.
  const Case cases[] = {
      {"/home/u/readme", "readme.*.ke"},
      {"/home/u/photo.heic", "photo.heic.ke"},
      {"/home/u/Report.PDF", "Report.PDF"},
      {"/home/u/a.tar.gz", "a.tar.gz.ke"},
      {"/home/u/book.epub", "book.epub"},
      {"/home/u/x.7z", "x.7z"},
      {"/home/u/old.ke", "old.ke"},
      {"/home/u/trailing.", "trailing..ke"},
      {"/home/u/dot. space", "dot. space.*.ke"},
  };
  for (const Case& c : cases) EXPECT_EQ(AdjustedUploadName(c.path), c.name) << c.path;
}

TEST(MimeTables, HoldTheSameExtensionsAndDifferInTwoRows) {
  for (const std::string* table : {&FormMimeTable(), &PartMimeTable()}) {
    // The last row has no line break after it, so 42 rows give 41 newlines.
    EXPECT_EQ(std::count(table->begin(), table->end(), '\n'), 41) << "42 lines";
    EXPECT_EQ(table->substr(0, 37), "<.*.ke>application/octet-stream</>\r\n<");
    EXPECT_EQ(table->substr(table->size() - 33), "<.dll>application/x-msdownload</>");
  }
  struct Case {
    const char* name;
    const char* form;
    const char* part;
  };
  // The first two cases are the rows in which the tables differ. "a.ex" must not match the ".exe"
  // row by its beginning, and an unknown extension gives an empty type, while a name without one
  // gives application/octet-stream.
  const Case cases[] = {
      {"a.e", "image/e", "application/octet-stream"},
      {"a.epub", "application/epub zip", "application/epub+zip"},
      {"Report.PDF", "application/pdf", "application/pdf"},
      {"a.ZIP", "application/x-zip-compressed", "application/x-zip-compressed"},
      {"readme", "application/octet-stream", "application/octet-stream"},
      {"a.mp3", "audio/mp3", "audio/mp3"},
      {"a.z", "application/x-compress", "application/x-compress"},
      {"a.exe", "application/x-msdownload", "application/x-msdownload"},
      {"a.heic", "", ""},
      {"a.ex", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MimeTypeForName(c.name, FormMimeTable()), c.form) << c.name;
    EXPECT_EQ(MimeTypeForName(c.name, PartMimeTable()), c.part) << c.name;
  }
}

TEST(BrowserDate, WritesTheDateAsTheBrowserFormDoes) {
  // Only the fields the text needs are set. Months count from 0 and years from 1900, so 2 is
  // March.
  std::tm t{};
  t.tm_year = 2019 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_wday = 2;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(BrowserDateText(t), "Tue Mar 05 2019 09:07:03 GMT+0800 (中国标准时间)"_gbk);
  t.tm_mon = 11;
  t.tm_mday = 31;
  // The weekday is printed from tm_wday and not worked out from the date: 31 December 2019 was a
  // Tuesday, yet the text says "Sun".
  t.tm_wday = 0;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  EXPECT_EQ(BrowserDateText(t), "Sun Dec 31 2019 23:59:59 GMT+0800 (中国标准时间)"_gbk);
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(9), "09");
  EXPECT_EQ(TwoDigits(10), "10");
}

TEST(FileTimes, AreLocalTimeTextsOfTheFile) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / "qitong-h-times.txt";
  std::ofstream(file) << "x";
  std::tm local{};
  local.tm_year = 2019 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 9;
  local.tm_min = 7;
  local.tm_sec = 3;
  // Lets mktime find out whether daylight saving time applies on that day.
  local.tm_isdst = -1;
  // Going from local time to time_t and back gives the same text in whatever zone the test runs.
  std::time_t when = std::mktime(&local);
  // utimes takes the access time first and the modification time second; both get the same second.
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(file.c_str(), times), 0);

  FileTimes texts = FileTimesText(file.string());
  EXPECT_TRUE(texts.ok);
  EXPECT_EQ(texts.written, "2019-03-05 09:07:03");
  EXPECT_EQ(texts.accessed, "2019-03-05 09:07:03");
  // utimes cannot set a creation time of choice, so the test asks only that there is a text.
  EXPECT_FALSE(texts.created.empty());
  std::optional<std::tm> written = FileWriteTime(file.string());
  ASSERT_TRUE(written.has_value());
  // The weekday in this text shows that FileWriteTime fills tm_wday as well, which BrowserDateText
  // relies on.
  EXPECT_EQ(BrowserDateText(*written), "Tue Mar 05 2019 09:07:03 GMT+0800 (中国标准时间)"_gbk);

  std::filesystem::remove(file);
  EXPECT_FALSE(FileTimesText(file.string()).ok);
  EXPECT_EQ(FileTimesText(file.string()).written, "");
}

}  // namespace
}  // namespace qitong::transfer
