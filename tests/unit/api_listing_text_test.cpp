// Pure parts of the listing: icons, CollectBetween, the escape of "user"/"des", member texts, rows.
#include <gtest/gtest.h>

#include "api/disk_answer.h"
#include "api/file_icons.h"
#include "api/file_listing.h"
#include "api/folder_listing.h"
#include "api/listing_text.h"
#include "api/load_folder.h"
#include "core/json_object.h"
#include "core/text.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// A final ".ke" is looked through when another extension stands before it: "a.zip.ke" gets 1 as
// "a.Z" does, and "movie.mkv.ke" gets 4 as "film.mpeg" does, while "x.ke" has nothing underneath
// and falls to 20. Upper and lower case count the same. Names that yield no extension, such as
// "README", "trailing." and a path whose dot sits in a directory part, end at 20 too.
TEST(IconForName, FollowsTheCategoryListsInOrder) {
  const struct {
    const char* name;
    int icon;
  } cases[] = {
      {"a.zip.ke", 1},       {"x.ke", 20},      {"X.KE", 20},      {"film.mpeg", 4},
      {"archive.tar.gz", 1}, {"README", 20},    {"Main.E", 23},    {"lib.ec", 22},
      {"photo.JPG", 3},      {"song.mp3", 5},   {"setup.exe", 2},  {"notes.txt", 6},
      {"app.log", 7},        {"cv.docx", 8},    {"deck.pptx", 9},  {"sheet.xls", 12},
      {"movie.mkv.ke", 4},   {"dir/a.b/c", 20}, {"trailing.", 20}, {"a.Z", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(IconForName(c.name), c.icon) << c.name;
}

TEST(IconForName, ChineseNamesKeepTheirTrailBytes) {
  // 0xC4 0x5A is a two-byte character whose trail byte looks like "Z"; lowering it would
  // change the character, yet the extension is still found.
  EXPECT_EQ(IconForName("\xC4\x5A.RAR"), 1);
  // 20 is also what a name without an extension gets, so the ".jpeg" row below is the one that
  // shows an extension being found behind two-byte characters.
  EXPECT_EQ(IconForName("报告.PDF"_gbk), 20);
  EXPECT_EQ(IconForName("照片.jpeg"_gbk), 3);
}

// A text runs from behind a left marker to the next right marker. In "[a[b]c]" the first search
// gives "a[b"; the second starts at "a", meets the inner "[" and gives "b".
TEST(CollectBetween, FindsEveryEnclosedTextFromBehindEachLeftMarker) {
  EXPECT_EQ(CollectBetween("<a>1</a><a>2</a>", "<a>", "</a>"),
            (std::vector<std::string>{"1", "2"}));
  // The next search starts behind the left marker, so nested markers give overlapping texts.
  EXPECT_EQ(CollectBetween("[a[b]c]", "[", "]"), (std::vector<std::string>{"a[b", "b"}));
  EXPECT_TRUE(CollectBetween("no markers", "[", "]").empty());
  // A left marker with no right marker behind it adds nothing, and the texts found before it stay.
  EXPECT_EQ(CollectBetween("[x][y", "[", "]"), (std::vector<std::string>{"x"}));
  // Markers that touch enclose an empty text, which is reported rather than skipped.
  EXPECT_EQ(CollectBetween("[]", "[", "]"), (std::vector<std::string>{""}));
}

// The bytes are 81 5B, "x", "]", "[", "y", "]". A plain byte search would take the 5B for a marker
// and return "x" first; stepping by characters leaves "x]" as ordinary text.
TEST(CollectBetween, NeverMatchesInsideTwoByteCharacters) {
  // 0x81 0x5B is one character whose trail byte is "[".
  EXPECT_EQ(CollectBetween("\x81[x][y]", "[", "]"), (std::vector<std::string>{"y"}));
}

TEST(CollectBetween, ScansALargePageInOnePass) {
  std::string page;
  // Builds about 4.2 MB: 20000 entries of 207 bytes plus one to five digits. A search that went
  // back to the top for each marker would show as a very long run.
  for (int i = 0; i < 20000; ++i)
    page += "<b>" + std::to_string(i) + "</b>" + std::string(200, 'x');
  const auto found = CollectBetween(page, "<b>", "</b>");
  // Must stop the test on a wrong count, since back() on an empty vector is undefined.
  ASSERT_EQ(found.size(), 20000u);
  EXPECT_EQ(found.back(), "19999");
}

// The escape works on characters, not bytes. Those below U+0100 become %XX unless they are
// letters, digits or one of @*_+-./ and higher ones keep their two bytes. So A1 A4, being U+00B7,
// shrinks to "%B7" while Chinese text passes through. The apostrophe is the exception: it turns
// into the typographic one instead of %27.
TEST(ListingEscape, EncodesAsTheListingStoresIt) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a b", "a%20b"},
      {"line1\r\nline2", "line1%0D%0Aline2"},
      {"it's", "it’s"_gbk},
      {"中文说明"_gbk, "中文说明"_gbk},
      {"@*_+-./", "@*_+-./"},
      {"50%&x=1", "50%25%26x%3D1"},
      {"C:\\temp\\", "C%3A%5Ctemp%5C"},
      {"\xA1\xA4", "%B7"},  // U+00B7 middle dot is below U+0100
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ListingEscape(c.in), c.out) << c.in;
}

// Unlike ListingEscape, this keeps the apostrophe and the line break as they are. The text is
// checked in the document itself and again after ToJson and Parse, where an unescaped quote,
// backslash or CR LF would break the JSON.
TEST(SetTextMember, StoresTextsExactly) {
  core::JsonObject doc;
  const std::string tricky = "it's \"q\" \\ \r\n 表"_gbk;
  ASSERT_TRUE(SetTextMember(doc, "name", tricky));
  EXPECT_EQ(doc.GetText("name"), tricky);
  core::JsonObject again;
  ASSERT_TRUE(again.Parse(doc.ToJson()));
  EXPECT_EQ(again.GetText("name"), tricky);
}

TEST(MemberText, WritesNumbersInFullDecimal) {
  core::JsonObject doc;
  ASSERT_TRUE(doc.Parse(
      R"({"a":"x","b":12,"c":12345678901234567,"d":0.5,"e":true,"f":null,"g":[1],"h":4294967296})"));
  EXPECT_EQ(MemberText(doc, "a"), "x");
  EXPECT_EQ(MemberText(doc, "b"), "12");
  // Doubles of this size are 2 apart, so the odd 12345678901234567 lies midway between ...566 and
  // ...568 and rounds to the latter.
  EXPECT_EQ(MemberText(doc, "c"), "12345678901234568");  // as a double holds it, not 1.2e+16
  EXPECT_EQ(MemberText(doc, "d"), "0.5");
  EXPECT_EQ(MemberText(doc, "e"), "true");
  // Null, an array and a missing member all read as empty text, so a caller cannot tell them
  // apart.
  EXPECT_EQ(MemberText(doc, "f"), "");
  EXPECT_EQ(MemberText(doc, "g"), "");
  // This is 2 to the power 32, which a 32-bit conversion would lose.
  EXPECT_EQ(MemberText(doc, "h"), "4294967296");
  EXPECT_EQ(MemberText(doc, "missing"), "");
}

// "des" means different things in the two documents: the description itself for a folder, a "1" or
// "0" flag for a file.
TEST(DiskRows, FoldersFromTheFolderDocumentFilesFromTheFileDocument) {
  const std::string folders =
      R"({"user":"u","FolderNum":"2","FolderList":[{"id":"7","name":"a","des":"d","pwd":"p",)"
      R"("onof":"1","url":"https://s.example/b7"},{"id":"","name":"b"}]})";
  const std::string files =
      R"({"FileNum":"2","FileList":[{"id":"99999999999","name_all":"x.zip","size":"1.2 M",)"
      R"("time":"1 天前","des":"1"},{"id":"5","name_all":"y","des":"0"}]})";
  const std::vector<FolderEntry> folderEntries = FolderEntries(folders);
  ASSERT_EQ(folderEntries.size(), 2u);
  EXPECT_EQ(folderEntries[0].Description, "d");
  EXPECT_EQ(folderEntries[0].Password, "p");
  EXPECT_EQ(folderEntries[0].PasswordSwitch, "1");
  EXPECT_EQ(folderEntries[0].ShareUrl, "https://s.example/b7");
  const auto folderRows = FolderRows(folderEntries);
  ASSERT_EQ(folderRows.size(), 2u);
  EXPECT_EQ(folderRows[0].Title, "a");
  EXPECT_EQ(folderRows[0].Id, "7");
  EXPECT_EQ(folderRows[0].Description, "d");
  EXPECT_TRUE(folderRows[0].HasDescription);
  EXPECT_EQ(folderRows[0].Size, "");
  // An empty id does not stop an entry from being listed as a folder.
  EXPECT_TRUE(folderRows[1].IsFolder());
  EXPECT_EQ(folderRows[1].Id, "");
  EXPECT_FALSE(folderRows[1].HasDescription);
  const std::vector<FileEntry> fileEntries = FileEntries(files);
  ASSERT_EQ(fileEntries.size(), 2u);
  EXPECT_EQ(fileEntries[0].Size, "1.2 M");
  EXPECT_EQ(fileEntries[0].Time, "1 天前");
  EXPECT_EQ(fileEntries[0].HasDescription, "1");
  const auto fileRows = FileRows(fileEntries);
  ASSERT_EQ(fileRows.size(), 2u);
  EXPECT_EQ(fileRows[0].Id, "99999999999");  // beyond 32 bits, kept whole
  EXPECT_EQ(fileRows[0].Icon, kIconArchive);
  EXPECT_EQ(fileRows[1].Icon, kIconOther);
  // What the details view shows beside the name, as the listing wrote it.
  EXPECT_EQ(fileRows[0].Size, "1.2 M");
  EXPECT_EQ(fileRows[0].Time, "1 天前");
  EXPECT_TRUE(fileRows[0].HasDescription);
  // The file document says that a description exists but does not carry its text, so the row has
  // the flag set and the text empty.
  EXPECT_EQ(fileRows[0].Description, "");
  EXPECT_EQ(fileRows[1].Size, "");
  EXPECT_FALSE(fileRows[1].HasDescription);  // "0"
  // Text that is not a JSON document gives an empty list instead of an error.
  EXPECT_TRUE(FolderEntries("<html>").empty());
  EXPECT_TRUE(FileEntries("").empty());
}

}  // namespace
}  // namespace qitong::api

namespace qitong::api {
namespace {

// Flattens entries into one string, so a single comparison covers their number, order and fields,
// and a failure prints both sides. A field added to FileEntry has to be added here, or the
// comparisons below pass over it.
std::string Fields(const std::vector<FileEntry>& entries) {
  std::string out;
  for (const FileEntry& e : entries) {
    out += e.Id + "|" + e.Name + "|" + e.Size + "|" + e.Time + "|" + e.HasDescription + "\n";
  }
  return out;
}

// The scan of an ASCII answer reads every entry as the document tree and its member paths read
// it (the way every answer that is not ASCII is read), whatever the answer holds.
TEST(ReadFilePage, ReadsEveryAnswerAsTheTreeDoes) {
  // The brackets balance, so the depth alone is what makes this answer unreadable.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const struct {
    const char* what;
    std::string answer;
    bool listed;
  } cases[] = {
      {"plain",
       R"({"zt":1,"info":"ok","text":[{"id":"1","name_all":"a.txt","size":"1 K","time":"t","is_des":0}]})",
       true},
      {"escaped characters",
       R"({"text":[{"id":"\u0031","name_all":"\u9879\u76ee.zip","size":"a\"b\\c\/d","time":"x\u0000cut","is_des":"\ud83d\ude00"}]})",
       true},
      {"control characters and a lone surrogate",
       R"({"text":[{"id":"\t\r\n","name_all":"\u007f\u2028\ud800","size":"'","time":"%u4e2d","is_des":"\b\f"}]})",
       true},
      {"numbers",
       R"({"text":[{"id":90000001000,"name_all":1e21,"size":1.5,"time":-0,"is_des":1e400},{"id":0.1e1,"name_all":123456789012345678,"size":-2.5E-7,"time":1E2,"is_des":12345678901234567890123}]})",
       true},
      {"other kinds of value",
       R"({"text":[{"id":true,"name_all":false,"size":null,"time":{"a":1},"is_des":[1,2]}]})", true},
      {"a repeated member keeps its last value",
       R"({"text":[{"id":"1","id":"2","name_all":"a","name_all":null}],"text":[{"id":"3"}]})", true},
      {"an escaped member name", R"({"te\u0078t":[{"na\u006de_all":"x","\u0069d":"7"}]})", true},
      {"elements that are not objects", R"({"text":[1,"s",null,[],{},{"id":"9"}]})", true},
      {"white space everywhere", " \r\n\t{ \"text\" : [ { \"id\" : \"1\" } ] } \n", true},
      {"text is an object", R"({"text":{"0":{"id":"1"},"1":{"id":"2"}}})", true},
      {"an empty list", R"({"zt":1,"text":[]})", false},
      {"no list", R"({"zt":0,"info":"no"})", false},
      {"a list that is null", R"({"text":null})", false},
      {"a root array", R"([{"text":[{"id":"1"}]}])", false},
      {"a trailing comma", R"({"text":[{"id":"1"},]})", false},
      {"text after the value", R"({"text":[{"id":"1"}]} x)", false},
      {"a bad escape", R"({"text":[{"id":"\x"}]})", false},
      {"a raw line break in a string", "{\"text\":[{\"id\":\"a\nb\"}]}", false},
      {"a number with a leading zero", R"({"text":[{"id":01}]})", false},
      {"nesting too deep", R"({"text":[{"id":)" + deep + "}]}", false},
      {"HTML", "<html><body>busy</body></html>", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh vector for each row keeps entries of an earlier answer out of the comparison.
    std::vector<FileEntry> scanned;
    EXPECT_EQ(ReadFilePage(c.answer, scanned), c.listed);
    // The tree supplies the expected entries, for refused answers too. With the trailing comma,
    // for example, the scan has passed a complete entry before the error, and it may not leave
    // that behind unless the tree reports it.
    EXPECT_EQ(Fields(scanned), Fields(FilePageEntries(ParseAnswer(c.answer))));
  }
}

// An answer that is not ASCII (code page 936) is read
// through the tree, and the entries make the file document that reads back as them.
TEST(ReadFilePage, EntriesMakeTheDocumentThatReadsBackAsThem) {
  // Four backslashes in the source are two in the JSON and one in the name. The brackets inside
  // the first name check that they are not mistaken for the list's own.
  const std::string answer = "{\"text\":[{\"id\":\"5\",\"name_all\":\""_gbk + "表[能]\\\\.txt"_gbk +
                             "\",\"size\":\"1 K\",\"time\":\"\\u0000\",\"is_des\":1},"
                             "{\"id\":\"6\",\"name_all\":\"a\\\"'\\u2028\\u007f\",\"size\":\"\","
                             "\"time\":\"\\ud800\",\"is_des\":\"\\t\"}]}";
  std::vector<FileEntry> entries;
  ASSERT_TRUE(ReadFilePage(answer, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "表[能]\\.txt"_gbk);
  // U+2028 has no two-byte form: it is kept as its four-byte form, and the document escapes it.
  EXPECT_EQ(entries[1].Name, "a\"'\x81\x36\xA6\x35\x7f");
  const std::string document = FileListDocument(entries);
  EXPECT_EQ(Fields(FileEntries(document)), Fields(entries));
  // Pins the exact text, which the read-back above cannot do. The page's "is_des" becomes "des",
  // the number 1 becomes "1", the time holding U+0000 comes out empty and the lone surrogate
  // becomes "?".
  EXPECT_EQ(document,
            "{\"FileNum\":\"2\",\"FileList\":[{\"id\":\"5\",\"name_all\":\""_gbk + "表[能]\\\\.txt"_gbk +
                "\",\"size\":\"1 K\",\"time\":\"\",\"des\":\"1\"},{\"id\":\"6\",\"name_all\":"
                "\"a\\\"'\\u2028\\u007f\",\"size\":\"\",\"time\":\"?\",\"des\":\"\\t\"}]}");
  // With no entries the document is still complete: a count of "0" as text and an empty array.
  EXPECT_EQ(FileListDocument({}), "{\"FileNum\":\"0\",\"FileList\":[]}");
}

}  // namespace
}  // namespace qitong::api
