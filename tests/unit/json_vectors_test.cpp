// JsonObject against vectors made once by a JavaScript engine running json2.js
// (tests/fixtures/json2/make_vectors.js).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_object.h"
#include "platform/codepage.h"

namespace qitong::core {
namespace {

// Checks JsonObject against expected results stored in a fixture of tab-separated lines. Vectors
// reads and decodes the file on first use and keeps the list for the rest of the run; OfKind picks
// out the lines of one kind for the tests that need no context. The path test walks the full list
// instead, because path and count lines refer to the last document line above them, so the order
// of the file matters. Each check reports the line number in the fixture.
struct Vector {
  int line = 0;
  std::vector<std::string> fields;  // kind first; code-936 text, percent escapes decoded
};

// Undoes the fixture's field escaping ("%" and two hexadecimal digits per byte), then turns the
// UTF-8 text into the code-936 text that the document takes and gives. The fixture writes a
// lone surrogate as U+FFFD, which the document gives as "?" (a lone surrogate is no character).
std::string DecodeField(const std::string& field) {
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '%' && i + 2 < field.size()) {
      bytes.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      bytes.push_back(field[i]);
    }
  }
  for (std::size_t at = bytes.find("\xEF\xBF\xBD"); at != std::string::npos;
       at = bytes.find("\xEF\xBF\xBD", at)) {
    bytes.replace(at, 3, "?");
  }
  return platform::Utf8ToCp936(bytes);
}

const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> vectors = [] {
    std::vector<Vector> result;
    // If the file cannot be opened, the loop below does not run and the list stays empty. The
    // tests that loop over OfKind would then pass without checking anything, which
    // FixtureIsPresent prevents.
    std::ifstream in(std::string(QITONG_FIXTURES) + "/json2/vectors.txt", std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      // Blank lines are counted before they are skipped, so the reported number matches the file.
      ++number;
      if (line.empty()) continue;
      Vector vector;
      vector.line = number;
      std::size_t start = 0;
      while (true) {
        std::size_t tab = line.find('\t', start);
        // Fields are split before they are decoded, so an escaped tab (%09) stays inside its
        // field. For the last field tab is npos and substr stops at the end of the line. A line
        // ending in a tab yields an empty last field, which carries meaning for path vectors.
        vector.fields.push_back(DecodeField(line.substr(start, tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      result.push_back(std::move(vector));
    }
    return result;
  }();
  return vectors;
}

std::vector<Vector> OfKind(const std::string& kind) {
  std::vector<Vector> selected;
  for (const Vector& vector : Vectors()) {
    // The first field is always there, because the reading loop stores one field before it can
    // stop.
    if (vector.fields[0] == kind) selected.push_back(vector);
  }
  return selected;
}

TEST(JsonVectors, FixtureIsPresent) {
  for (const char* kind : {"stringify", "number", "literal", "document", "path", "count", "set"}) {
    EXPECT_FALSE(OfKind(kind).empty()) << kind;
  }
}

TEST(JsonVectors, ToJsonWritesAsJson2Does) {
  for (const Vector& vector : OfKind("stringify")) {
    ASSERT_EQ(vector.fields.size(), 3u) << "line " << vector.line;
    JsonObject document;
    // The result of Parse is left aside because ToJson has a defined text even when Parse returns
    // false, as it does for null.
    document.Parse(vector.fields[1]);
    EXPECT_EQ(document.ToJson(), vector.fields[2]) << "line " << vector.line;
  }
}

TEST(JsonVectors, NumbersAreWrittenAsJavaScriptWritesThem) {
  for (const Vector& vector : OfKind("number")) {
    ASSERT_EQ(vector.fields.size(), 3u) << "line " << vector.line;
    JsonObject document;
    ASSERT_TRUE(document.Parse("[" + vector.fields[1] + "]")) << "line " << vector.line;
    EXPECT_EQ(document.ToJson(), "[" + vector.fields[2] + "]")
        << "line " << vector.line << ": " << vector.fields[1];
  }
}

TEST(JsonVectors, SetMemberDecodesStringLiteralBodies) {
  for (const Vector& vector : OfKind("literal")) {
    ASSERT_EQ(vector.fields.size(), 3u) << "line " << vector.line;
    const std::string& body = vector.fields[1];
    const std::string& expected = vector.fields[2];
    JsonObject document;
    bool stored = document.SetMember("v", body, false);
    // FAIL without quotes cannot be confused with a stored string, whose JSON form would have
    // quotes around it.
    if (expected == "FAIL") {
      EXPECT_FALSE(stored) << "line " << vector.line;
      EXPECT_EQ(document.ToJson(), "{}") << "line " << vector.line;
    } else {
      EXPECT_TRUE(stored) << "line " << vector.line;
      EXPECT_EQ(document.GetText("v", true), expected) << "line " << vector.line;
    }
  }
}

TEST(JsonVectors, PathsReadWhatTheEngineReads) {
  JsonObject document;
  int checked = 0;
  for (const Vector& vector : Vectors()) {
    const std::string& kind = vector.fields[0];
    if (kind == "document") {
      // This document stays in place for all path and count lines up to the next document line.
      ASSERT_TRUE(document.Parse(vector.fields[1])) << "line " << vector.line;
    } else if (kind == "path") {
      ASSERT_EQ(vector.fields.size(), 3u) << "line " << vector.line;
      const std::string& path = vector.fields[1];
      const std::string& expected = vector.fields[2];
      ++checked;
      // Three outcomes are told apart: FAIL for a path that cannot be evaluated, an empty field
      // for one that leads to nothing, and otherwise the JSON text of the value. GetText and Has
      // answer alike for the first two, so only TypeOf separates them.
      if (expected == "FAIL") {
        EXPECT_EQ(document.TypeOf(path), kJsonTypeFailing) << "line " << vector.line;
        EXPECT_EQ(document.GetText(path, true), "") << "line " << vector.line;
        EXPECT_FALSE(document.Has(path)) << "line " << vector.line;
      } else if (expected.empty()) {
        EXPECT_EQ(document.TypeOf(path), kJsonTypeNothing) << "line " << vector.line;
        EXPECT_EQ(document.GetText(path, true), "") << "line " << vector.line;
        EXPECT_FALSE(document.Has(path)) << "line " << vector.line;
      } else {
        EXPECT_EQ(document.GetText(path, true), expected) << "line " << vector.line;
        EXPECT_EQ(document.GetObject(path).ToJson(), expected) << "line " << vector.line;
        // A null member has a JSON text, yet Has reports it as absent.
        EXPECT_EQ(document.Has(path), expected != "null") << "line " << vector.line;
      }
    } else if (kind == "count") {
      ASSERT_EQ(vector.fields.size(), 3u) << "line " << vector.line;
      int expected = std::stoi(vector.fields[2]);
      int count = document.Count(vector.fields[1]);
      // Expected counts below 1 are compared only as "no elements", because 0 and -1 are not told
      // apart here.
      if (expected < 1) {
        EXPECT_LT(count, 1) << "line " << vector.line;
      } else {
        EXPECT_EQ(count, expected) << "line " << vector.line;
      }
    }
  }
  // Fails if the walk met no path line at all, in which case the loop would have passed unnoticed.
  EXPECT_GT(checked, 0);
}

// After the kind, the fields are the document before, the path, the value as JSON and the document
// after.
TEST(JsonVectors, SetMemberAssignsAsTheEngineAssigns) {
  for (const Vector& vector : OfKind("set")) {
    ASSERT_EQ(vector.fields.size(), 5u) << "line " << vector.line;
    const std::string& before = vector.fields[1];
    const std::string& expected = vector.fields[4];
    JsonObject document;
    ASSERT_TRUE(document.Parse(before)) << "line " << vector.line;
    bool stored = document.SetMember(vector.fields[2], vector.fields[3], true);
    if (expected == "FAIL") {
      EXPECT_FALSE(stored) << "line " << vector.line;
      // The texts are compared directly, so for a FAIL line the document before must be written in
      // the fixture exactly as ToJson writes it, without extra blanks.
      EXPECT_EQ(document.ToJson(), before) << "line " << vector.line;
    } else {
      EXPECT_EQ(document.ToJson(), expected) << "line " << vector.line;
    }
  }
}

}  // namespace
}  // namespace qitong::core
