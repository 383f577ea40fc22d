// Sanity tests of the emulator itself: start/stop, its CA, the request record, ranges, uploads.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "devserver/emulator.h"
#include "devserver/text_util.h"

namespace qitong::devserver {
namespace {

// Fetch sends one request through libcurl and returns a Reply with curl's own result code, the
// HTTP status, the raw header text and the body. The tests compare that with what the emulator
// recorded or stored, so both ends of an exchange are checked. Tests on the fixture get a freshly
// started emulator; those that need other options start their own. Faults must be set before the
// request they are meant for, and stay until used up or cleared. In the share test, Between cuts
// out of each answer the values that the next request needs.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;
  std::string body;
};

// Serves as both body and header callback, which share this signature. libcurl may call it many
// times for one answer, so it appends. It must return the full byte count: any other number makes
// libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// One request through libcurl. `handle` may be reused (keep-alive); null makes a fresh one.
Reply Fetch(const std::string& url, const std::string& caFile,
            const std::vector<std::string>& headerLines = {}, const std::string* postBody = nullptr,
            CURL* handle = nullptr) {
  CURL* curl = handle != nullptr ? handle : curl_easy_init();
  // A reused handle still carries the options of the last call, such as its POST body and pointers
  // to that call's Reply. The reset drops them but keeps open connections, which is what makes
  // keep-alive possible.
  curl_easy_reset(curl);
  Reply reply;
  curl_slist* list = nullptr;
  for (const auto& line : headerLines) list = curl_slist_append(list, line.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (postBody != nullptr) {
    // libcurl does not copy these bytes, so the body must live until the transfer is done. The
    // explicit size matters as well: without it libcurl would measure up to the first NUL, and the
    // upload test sends a NUL inside its body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
  }
  reply.code = curl_easy_perform(curl);
  // Stays 0 when no HTTP answer came, for example after a failed certificate check; tests then
  // look at `code`.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  // The header list is used during the transfer and may be freed only after it. A handle passed in
  // belongs to the caller and is left open.
  curl_slist_free_all(list);
  if (handle == nullptr) curl_easy_cleanup(curl);
  return reply;
}

class DevserverTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so no test runs against an
  // emulator that did not start.
  void SetUp() override { ASSERT_TRUE(emulator_.Start()) << emulator_.LastError(); }
  std::string Url(Host host, const std::string& path) { return emulator_.BaseUrl(host) + path; }
  Emulator emulator_;
};

TEST_F(DevserverTest, ServesTlsThatLibcurlVerifiesWithItsCaAndRefusesWithAnother) {
  Reply ok = Fetch(Url(Host::kAccount, "/test/echo"), emulator_.CaCertPath());
  EXPECT_EQ(ok.code, CURLE_OK);
  EXPECT_EQ(ok.status, 200);
  // The echo answers with the request itself, so its body begins with the request line that was
  // sent.
  EXPECT_EQ(ok.body.rfind("GET /test/echo HTTP/1.1\r\n", 0), 0u) << ok.body;

  // The same listener serves plain HTTP to a client that does not start with a TLS handshake.
  Reply plain = Fetch("http://" + emulator_.ShareHost() + "/test/echo", emulator_.CaCertPath());
  EXPECT_EQ(plain.status, 200);
  ASSERT_EQ(emulator_.Requests().size(), 2u);
  // Records are in order of arrival: the https request first, then the plain one.
  EXPECT_TRUE(emulator_.Requests()[0].tls);
  EXPECT_FALSE(emulator_.Requests()[1].tls);

  std::string other = ::testing::TempDir() + "/unrelated-ca.pem";
  ASSERT_TRUE(Emulator::WriteUnrelatedCaCertificate(other));
  // A CA that did not sign the certificate must fail on each of the three hosts.
  for (Host host : {Host::kAccount, Host::kShare, Host::kDownload}) {
    EXPECT_EQ(Fetch(Url(host, "/test/echo"), other).code, CURLE_PEER_FAILED_VERIFICATION);
  }
}

TEST(DevserverModes, UntrustedCertificateModeIsRefusedWithTheWrittenCa) {
  Emulator emulator;
  Options options;
  options.untrustedCertificate = true;
  ASSERT_TRUE(emulator.Start(options)) << emulator.LastError();
  // The CA file is written in this mode too, but the certificate the server shows does not verify
  // against it.
  EXPECT_EQ(Fetch(emulator.BaseUrl(Host::kAccount) + "/test/echo", emulator.CaCertPath()).code,
            CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(DevserverTest, StopIsImmediateWithKeepAliveAndStalledConnections) {
  // This handle outlives its Fetch, so its connection is still open and idle when the emulator
  // stops.
  CURL* keepAlive = curl_easy_init();
  EXPECT_EQ(
      Fetch(Url(Host::kAccount, "/test/echo"), emulator_.CaCertPath(), {}, nullptr, keepAlive).code,
      CURLE_OK);
  std::atomic<bool> stalledDone{false};
  std::thread stalled([&] {
    Fetch(Url(Host::kDownload, "/test/stall?bytes=10&ms=600000"), emulator_.CaCertPath());
    stalledDone = true;
  });
  // One request from the idle connection and one from the stalled thread. Waiting for both makes
  // sure that Stop meets a stalled answer in progress, not a connection yet to be made.
  ASSERT_TRUE(emulator_.WaitForRequests(2, 10000));
  emulator_.Stop();
  stalled.join();  // ends because the connection was closed, not because a limit ran out
  EXPECT_TRUE(stalledDone);
  EXPECT_FALSE(emulator_.Running());
  curl_easy_cleanup(keepAlive);
}

TEST_F(DevserverTest, RecordsHeaderLinesExactlyAndInOrder) {
  // 15 bytes, the Content-Length expected below: 3 for "a=1", 1 for "&", 2 for "b=" and 9 for the
  // three escapes.
  std::string body = "a=1&b=%E4%B8%AD";
  Reply reply =
      Fetch(Url(Host::kShare, "/test/echo?x=1&y=2"), emulator_.CaCertPath(),
            {"Zeta: last-alphabetically", "Alpha:no-space", "mIxEd-CaSe:  two spaces ", "Accept:"},
            &body);
  ASSERT_EQ(reply.code, CURLE_OK);
  auto requests = emulator_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.host, Host::kShare);
  EXPECT_TRUE(r.tls);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/test/echo?x=1&y=2");
  EXPECT_EQ(r.path, "/test/echo");
  EXPECT_EQ(r.query, "x=1&y=2");
  EXPECT_EQ(r.body, body);
  // Host comes first, then the given lines with their spacing and case untouched, then the two
  // that libcurl adds for a POST. "Accept:" has no value, which tells libcurl to leave out its
  // default Accept header, so no such line arrives.
  std::vector<std::string> expected = {"Host: " + emulator_.ShareHost(),
                                       "Zeta: last-alphabetically",
                                       "Alpha:no-space",
                                       "mIxEd-CaSe:  two spaces ",
                                       "Content-Length: 15",
                                       "Content-Type: application/x-www-form-urlencoded"};
  EXPECT_EQ(r.headerLines, expected);
  EXPECT_EQ(r.rawHead, "POST /test/echo?x=1&y=2 HTTP/1.1\r\n" + r.HeaderText() + "\r\n\r\n");
  // Lookup by name ignores case and trims the value, while the recorded line keeps both its
  // spaces.
  EXPECT_EQ(r.Header("MIXED-case").value_or("?"), "two spaces");
  EXPECT_FALSE(r.Header("Accept").has_value());
  EXPECT_EQ(reply.body, r.rawHead + body);  // the echo is the request byte for byte
}

TEST_F(DevserverTest, FaultSwitchesApplyByPathPrefix) {
  Fault notFound;
  notFound.status = 404;
  // "/test/ec" covers "/test/echo" as a prefix. The fault is good for one request, so the first
  // gets 404 and the second 200.
  notFound.remaining = 1;
  emulator_.SetFault("/test/ec", notFound, Host::kAccount);
  EXPECT_EQ(Fetch(Url(Host::kAccount, "/test/echo"), emulator_.CaCertPath()).status, 404);
  EXPECT_EQ(Fetch(Url(Host::kAccount, "/test/echo"), emulator_.CaCertPath()).status, 200);

  Fault cut;
  // The connection ends after 100 of 5000 bytes. libcurl reports an error but has already handed
  // over those 100.
  cut.closeAfterBodyBytes = 100;
  emulator_.SetFault("/test/bytes", cut);
  Reply broken = Fetch(Url(Host::kShare, "/test/bytes?n=5000"), emulator_.CaCertPath());
  EXPECT_NE(broken.code, CURLE_OK);
  EXPECT_EQ(broken.body.size(), 100u);

  Fault longer;
  // Announces 50 + 7 = 57 bytes and sends 50, so the client misses seven bytes and reports an
  // error.
  longer.contentLengthDelta = 7;
  emulator_.SetFault("/test/bytes", longer);
  Reply shortBody = Fetch(Url(Host::kShare, "/test/bytes?n=50"), emulator_.CaCertPath());
  EXPECT_NE(shortBody.code, CURLE_OK);
  EXPECT_NE(shortBody.headers.find("Content-Length: 57\r\n"), std::string::npos);

  emulator_.ClearFaults();
  // 5000 bytes are more than the cut at 100 allowed, so a fault left over would show here.
  Reply whole = Fetch(Url(Host::kShare, "/test/bytes?n=5000&id=k"), emulator_.CaCertPath());
  EXPECT_EQ(whole.code, CURLE_OK);
  EXPECT_TRUE(whole.body == GeneratedContent("k", 0, 5000));
}

TEST_F(DevserverTest, DownloadServerAnswersRangesFromTheOffset) {
  auto file = emulator_.FindFileByName("报告.pdf");
  ASSERT_TRUE(file.has_value());
  const std::string url = emulator_.DirectUrlOfFile(file->id);
  const uint64_t size = file->size;

  Reply full = Fetch(url, emulator_.CaCertPath());
  EXPECT_EQ(full.status, 200);
  EXPECT_TRUE(full.body == emulator_.FileContent(file->id));
  EXPECT_NE(full.headers.find("Content-Length: " + std::to_string(size)), std::string::npos);

  // The file must be longer than this, or the unsigned `size - offset` below would wrap round.
  const uint64_t offset = 100000;
  Reply part = Fetch(url, emulator_.CaCertPath(), {"Range:bytes=" + std::to_string(offset) + "-"});
  EXPECT_EQ(part.status, 206);
  EXPECT_TRUE(part.body == GeneratedContent(file->id, offset, size - offset));
  // The range ends at the last byte, size - 1, while the number after the slash is the full size.
  EXPECT_NE(part.headers.find("Content-Range: bytes " + std::to_string(offset) + "-" +
                              std::to_string(size - 1) + "/" + std::to_string(size)),
            std::string::npos);

  // Offsets run from 0 to size - 1, so a range starting at `size` is the first that cannot be
  // served.
  EXPECT_EQ(
      Fetch(url, emulator_.CaCertPath(), {"Range:bytes=" + std::to_string(size) + "-"}).status,
      416);

  Fault ignore;
  ignore.ignoreRange = true;
  emulator_.SetFault("/d/", ignore, Host::kDownload);
  // With ignoreRange the server answers 200 and the whole file, as a server without range support
  // does; a client that resumes must notice this from the status.
  Reply whole = Fetch(url, emulator_.CaCertPath(), {"Range:bytes=10-"});
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body.size(), size);
}

TEST(DevserverContent, DigestMatchesTheBytesAndAnyRangeIsASliceOfTheWhole) {
  const std::string whole = GeneratedContent("4242", 0, 100003);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(whole.data(), whole.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    // Two hex digits and the closing NUL that snprintf writes.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  EXPECT_EQ(GeneratedContentSha256("4242", whole.size()), hex);
  // Four bytes from each offset: 7 crosses a multiple of 8, 4093 crosses 4096, and 99999 ends
  // exactly at the last of the 100003 bytes.
  for (uint64_t offset : {0ull, 1ull, 7ull, 8ull, 4093ull, 99999ull}) {
    EXPECT_EQ(GeneratedContent("4242", offset, 4), whole.substr(offset, 4)) << offset;
  }
  // Another id gives other bytes, so content served for the wrong file can be told apart.
  EXPECT_NE(GeneratedContent("4243", 0, 64), whole.substr(0, 64));
}

TEST_F(DevserverTest, FileUploadParsesTheMultipartBodyAndStoresTheBytes) {
  const std::string boundary = "----WebKitFormBoundaryeGCDJwoQEiqYHenN";
  // The file bytes hold a line that looks like a boundary and a NUL byte.
  static constexpr char kContent[] = "PK\x03\x04\r\n--not-a-boundary\r\n\0tail";
  // The size is passed because the content holds a NUL: all 29 bytes are kept, where a plain C
  // string would end after 24. The 1 taken off is the literal's own terminator.
  const std::string content(kContent, sizeof kContent - 1);
  // Each field ends with CRLF, so the boundary of the next part starts on a line of its own.
  auto field = [&](const std::string& name, const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
  };
  auto folder = emulator_.FindFolderByName("空文件夹");
  ASSERT_TRUE(folder.has_value());
  // Seven fields and then the file make eight parts, numbered 0 to 7 in the checks below. The last
  // boundary ends with "--" and has no CRLF after it.
  std::string body =
      field("task", "1") + field("folder_id", folder->id) + field("id", "WU_FILE_1") +
      field("name", "新 文件.zip") + field("type", "application/x-zip-compressed") +
      field("lastModifiedDate",
            "Tue Mar 05 2019 09:07:03 GMT+0800 (\xD6\xD0\xB9\xFA"
            "\xB1\xEA\xD7\xBC\xCA\xB1\xBC\xE4)") +
      field("size", std::to_string(content.size())) + "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"upload_file\"; "
      "filename=\"新 文件.zip\"\r\nContent-Type: application/x-zip-compressed\r\n\r\n" +
      content + "\r\n--" + boundary + "--";
  const std::string cookie = "Cookie: " + emulator_.SessionCookieFor("demo");
  Reply reply = Fetch(Url(Host::kAccount, "/fileup.php"), emulator_.CaCertPath(),
                      {cookie, "Content-Type: multipart/form-data; boundary=" + boundary}, &body);
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.body.rfind("{\"zt\":1,\"info\":\"\\u4e0a\\u4f20\\u6210\\u529f\",\"text\":[{", 0),
            0u)
      << reply.body;

  auto uploads = emulator_.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_TRUE(uploads[0].accepted);
  const auto& parts = uploads[0].parts;
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_EQ(parts[1].name, "folder_id");
  EXPECT_EQ(parts[1].data, folder->id);
  EXPECT_FALSE(parts[1].fileName.has_value());
  // The first 34 characters are the date up to and including the space after "GMT+0800". The bytes
  // in the brackets are not valid UTF-8 and must come through unchanged.
  EXPECT_EQ(parts[5].data.substr(34), "(\xD6\xD0\xB9\xFA\xB1\xEA\xD7\xBC\xCA\xB1\xBC\xE4)");
  EXPECT_EQ(parts[7].name, "upload_file");
  EXPECT_EQ(parts[7].fileName.value_or(""), "新 文件.zip");
  EXPECT_EQ(parts[7].contentType, "application/x-zip-compressed");
  EXPECT_EQ(parts[7].data, content);
  auto stored = emulator_.FindFile(uploads[0].fileId);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->folderId, folder->id);
  EXPECT_EQ(emulator_.FileContent(stored->id), content);

  // Refusals are answered with "zt" 0 and recorded too: no session, an empty file.
  Reply noSession = Fetch(Url(Host::kAccount, "/fileup.php"), emulator_.CaCertPath(),
                          {"Content-Type: multipart/form-data; boundary=" + boundary}, &body);
  EXPECT_EQ(noSession.body.rfind("{\"zt\":0,", 0), 0u) << noSession.body;
  std::string empty = body;
  // Takes out only the file's bytes; the "size" field still says 29, so the part itself is what is
  // empty.
  empty.replace(empty.find(content), content.size(), "");
  Reply emptyFile =
      Fetch(Url(Host::kAccount, "/fileup.php"), emulator_.CaCertPath(),
            {cookie, "Content-Type: multipart/form-data; boundary=" + boundary}, &empty);
  EXPECT_EQ(emptyFile.body.rfind("{\"zt\":0,", 0), 0u) << emptyFile.body;
  // One accepted upload and two refused ones.
  EXPECT_EQ(emulator_.Uploads().size(), 3u);
}

// The text between the first `left` and the next `right` after it, as the client cuts pages.
std::string Between(const std::string& text, const std::string& left, const std::string& right) {
  size_t a = text.find(left);
  // A missing `left` or `right` gives an empty string, the same as nothing between them, so
  // callers that need a value must check for it.
  if (a == std::string::npos) return "";
  a += left.size();
  // Searching from the end of `left` lets both marks share a character: in "'sign':'abc'" the
  // closing quote is found after "abc", not inside the left mark.
  size_t b = text.find(right, a);
  return b == std::string::npos ? "" : text.substr(a, b - a);
}

TEST_F(DevserverTest, ShareChainLeadsFromTheSharePageToTheFileBytes) {
  auto file = emulator_.FindFileByName("readme.txt");
  ASSERT_TRUE(file.has_value());
  const std::string ca = emulator_.CaCertPath();
  Reply page = Fetch(emulator_.ShareUrlOfFile(file->id), ca);
  EXPECT_EQ(Between(page.body, "<title>", "</title>"), "readme.txt - 栖桐云");
  // The share page only holds a frame; the values for the script request are on the frame's page.
  std::string frameText = Between(page.body, "src=\"/fn", "\"");
  ASSERT_FALSE(frameText.empty());
  Reply frame = Fetch(Url(Host::kShare, "/fn" + frameText), ca);
  std::string form = "action=" + Between(frame.body, "'action':'", "'") +
                     "&sign=" + Between(frame.body, "'sign':'", "'") + "&p=";
  Reply script = Fetch(Url(Host::kShare, Between(frame.body, "url : '", "'")), ca, {}, &form);
  nlohmann::json answer = nlohmann::json::parse(script.body);
  ASSERT_EQ(answer["zt"], 1) << script.body;
  std::string probe =
      answer["dom"].get<std::string>() + "/file/" + answer["url"].get<std::string>();
  // Fetch does not follow redirects, so the 302 and its Location can be checked before going on.
  Reply redirect = Fetch(probe, ca);
  EXPECT_EQ(redirect.status, 302);
  // The cut starts right after the colon and keeps the space that follows it, which Trim removes.
  std::string location = Trim(Between(redirect.headers, "Location:", "\r\n"));
  EXPECT_EQ(location, emulator_.DirectUrlOfFile(file->id));
  EXPECT_EQ(Fetch(location, ca).body, "Plain ASCII text.\n");

  // The password page carries the script form itself; a wrong password is refused with a reason.
  auto locked = emulator_.FindFileByName("加密资料.rar");
  ASSERT_TRUE(locked.has_value());
  Reply lockedPage = Fetch(emulator_.ShareUrlOfFile(locked->id), ca);
  EXPECT_EQ(Between(lockedPage.body, "src=\"/fn", "\""), "");
  EXPECT_EQ(Between(lockedPage.body, "大小：", "<"), "3.0 M");
  // The page's data string is the form up to the password, so the password is simply put at its
  // end.
  std::string wrong = Between(lockedPage.body, "data : '", "'") + "0000";
  Reply refused =
      Fetch(Url(Host::kShare, Between(lockedPage.body, "url : '", "'")), ca, {}, &wrong);
  EXPECT_EQ(nlohmann::json::parse(refused.body)["zt"], 0) << refused.body;
}

TEST(DevserverFixture, TheBuiltInTextEqualsTheFixtureFile) {
  std::ifstream in(std::string(QITONG_FIXTURES) + "/devserver/demo.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Both sides are parsed, so layout and the order of keys do not matter. A fixture file that
  // cannot be read leaves the text empty, and parsing that throws, which fails the test.
  EXPECT_EQ(nlohmann::json::parse(text.str()), nlohmann::json::parse(DemoFixtureJson()));
}

}  // namespace
}  // namespace qitong::devserver
