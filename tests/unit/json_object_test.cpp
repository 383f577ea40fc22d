// JsonObject: parsing, reading by path, building, and every operation of the document.
#include "core/json_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qitong::core {
namespace {

// Parse's result is dropped here, so the helper suits only texts known to be good JSON. A mistyped
// one shows up later, as empty readings from a document that holds null.
JsonObject Parsed(const std::string& text) {
  JsonObject document;
  document.Parse(text);
  return document;
}

// ---- Parse and the reading operations ----

TEST(JsonObject, ReadsAnAnswerByPath) {
  JsonObject document;
  ASSERT_TRUE(document.Parse(R"({"zt":1,"info":"ok"})"));
  EXPECT_EQ(document.GetText("zt"), "1");
  EXPECT_EQ(document.GetText("info"), "ok");
  // A missing member and a step into a string both read as empty text, so GetText alone cannot
  // tell either from a member that holds "". TypeOf and Has draw that line.
  EXPECT_EQ(document.GetText("text"), "");
  EXPECT_EQ(document.GetText("info.pwd"), "");
}

// Parse's result tells whether the document now holds a usable value, not whether the text was
// well-formed: "null" is valid JSON and still gives false. Blank input leaves a root that is
// nothing and writes as "", while a syntax error leaves null, so ToJson can separate the two
// failures.
TEST(JsonObject, ParseOfWhatIsNotAValueFails) {
  struct Case {
    const char* text;
    const char* json;  // ToJson afterwards: "" for a root that is nothing, "null" for null
  };
  const Case cases[] = {
      {"", ""},
      {"  \r\n\t", ""},
      {"null", "null"},
      {" null ", "null"},
      {"<html><body>502 Bad Gateway</body></html>", "null"},
      {R"({"zt":1,"info":"ok")", "null"},  // truncated
      {R"({"zt":1})x", "null"},            // trailing text
      {"{zt:1}", "null"},                  // script object literal, not JSON
      {"{'zt':1}", "null"},
      {"'text'", "null"},
      {"[1,]", "null"},
      {"[01]", "null"},
      {"[+1]", "null"},
      {"[.5]", "null"},
      {"[1.]", "null"},
      {"[0x10]", "null"},
      {"[NaN]", "null"},
      {"[Infinity]", "null"},
      {"undefined", "null"},
      {"1+1", "null"},
      {"alert(1)",
       "null"},
      {"(function(){return {}})()", "null"},
      {"[1] // comment", "null"},
      {"\"tab\tinside\"", "null"},  // raw control character in a string
      {R"("\x41")", "null"},
      {R"("\u12")", "null"},
      {"\xEF\xBB\xBF{}", "null"},  // a byte-order mark is no JSON white space
  };
  for (const Case& c : cases) {
    JsonObject document;
    EXPECT_FALSE(document.Parse(c.text)) << c.text;
    EXPECT_EQ(document.ToJson(), c.json) << c.text;
    EXPECT_EQ(document.GetText("zt"), "") << c.text;
    // Count may give 0 or a negative number for a root without elements. Only "below 1" is fixed
    // here, and a caller must test for that rather than for one exact value.
    EXPECT_LT(document.Count("zt"), 1) << c.text;
    EXPECT_LT(document.Count(), 1) << c.text;
    EXPECT_FALSE(document.Has("zt")) << c.text;
  }
}

// Falsy roots such as 0 and false still count as success, unlike null. Numbers are rewritten from
// their double value: 2.5e1 becomes 25, 1E400 overflows and writes as null although Parse gives
// true, and -1e-400 underflows to a negative zero that writes as 0.
TEST(JsonObject, ParseAcceptsEveryJsonValueAsRoot) {
  struct Case {
    const char* text;
    bool result;
    const char* json;
  };
  const Case cases[] = {
      {"{}", true, "{}"},         {"[]", true, "[]"},       {"0", true, "0"},
      {"false", true, "false"},   {"\"1\"", true, "\"1\""}, {" [1, 2.5e1 ,-0] ", true, "[1,25,0]"},
      {"\"\\/\"", true, "\"/\""}, {"1E400", true, "null"},  {"-1e-400", true, "0"},
  };
  for (const Case& c : cases) {
    JsonObject document;
    EXPECT_EQ(document.Parse(c.text), c.result) << c.text;
    EXPECT_EQ(document.ToJson(), c.json) << c.text;
  }
}

// Plain text rounds to 13 significant digits. 1234567890123 has exactly 13 and stays whole;
// 12345678901234 has 14, so it loses its last digit and turns to exponent form. An id that long
// survives only when the service sends it as a string, as "digits" does.
TEST(JsonObject, PlainTextOfNumbersUsesThirteenSignificantDigits) {
  JsonObject document =
      Parsed(R"({"big":12345678901234,"exact":1234567890123,"half":0.5,"digits":"12345678901234",)"
             R"("tiny":0.00001,"neg":-0.0,"third":0.3333333333333333,"t":true,"f":false,"n":null,)"
             R"("o":{"a":[1,"x"]}})");
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"big", "1.234567890123e+13"},
      {"exact", "1234567890123"},
      {"half", "0.5"},
      {"digits", "12345678901234"},
      {"tiny", "1e-05"},
      {"neg", "-0"},
      {"third", "0.3333333333333"},
      {"t", "true"},
      {"f", "false"},
      {"n", ""},
      {"o", R"({"a":[1,"x"]})"},
      {"o.a", R"([1,"x"])"},
  };
  for (const Case& c : cases) EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
  // With the second argument true, GetText gives the JSON form: the number keeps all 14 digits,
  // and null becomes the word "null" where the plain form is empty.
  EXPECT_EQ(document.GetText("big", true), "12345678901234");
  EXPECT_EQ(document.GetText("n", true), "null");
}

TEST(JsonObject, CountsElementsAndMembers) {
  std::string text = R"({"zt":1,"text":[)";
  // The comma goes before each entry but the first, because a trailing comma would make the whole
  // text fail to parse.
  for (int i = 0; i < 20; ++i) {
    text += (i ? "," : "") + std::string(R"({"name_all":"f)") + std::to_string(i) + R"(.txt"})";
  }
  text += R"(],"empty":[],"obj":{"a":1,"b":2},"s":"abc","n":null})";
  JsonObject document = Parsed(text);
  struct Case {
    const char* path;
    int count;  // -1: any value below 1
  };
  // The empty path counts the root, here its six members. A string counts as 0, not as its length,
  // while null, a missing member and a malformed path all land below 1, so a loop up to Count
  // simply does not run for them.
  const Case cases[] = {{"text", 20}, {"empty", 0},    {"obj", 2}, {"", 6},     {"text[0]", 1},
                        {"s", 0},     {"missing", -1}, {"n", -1},  {"n.x", -1}, {"text[", -1}};
  for (const Case& c : cases) {
    if (c.count < 0) {
      EXPECT_LT(document.Count(c.path), 1) << c.path;
    } else {
      EXPECT_EQ(document.Count(c.path), c.count) << c.path;
    }
  }
  EXPECT_EQ(document.GetText("text[19]['name_all']"), "f19.txt");
}

// A path follows the rules of a script member expression: white space around steps is ignored, and
// a quoted number reaches an array element just as a bare one does. Leading zeros, signs, calls
// and assignments are refused. In the escaped case \x66 is the letter f, so the name read is f_id.
TEST(JsonObject, PathStepsReachNestedMembers) {
  JsonObject document =
      Parsed(R"({"text":[{"name_all":"a.txt"}],"FolderList":[{"id":"0"},{"id":"1"},{"id":"2"},)"
             R"({"id":"3"}],"info":{"f_id":"abc","is_newd":"https://x","pwd":"p w","3":"three"}})");
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"text[0]['name_all']", "a.txt"},
      {"FolderList[3].id", "3"},
      {"info['f_id']", "abc"},
      {"info[\"f_id\"]", "abc"},
      {"info.pwd", "p w"},
      {"info[3]", "three"},  // an index names the member "3" of an object
      {"FolderList['2'].id", "2"},
      {"  FolderList [ 1 ] . id ", "1"},
      {"info['\\x66_id']", "abc"},  // quoted names are string literals
      // Paths that are not member expressions fail.
      {"FolderList[01].id", ""},
      {"FolderList[-1]", ""},
      {"FolderList[1", ""},
      {"info.", ""},
      {"info..pwd", ""},
      {"info['pwd]", ""},
      {"info['pwd'", ""},
      {"1info", ""},
      {"info;pwd", ""},
      {"info.pwd=1", ""},
      {"info.pwd()", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
  // GetText gives "" for a malformed path as well as for an absent member; the failing kind is
  // what sets the malformed path apart.
  EXPECT_EQ(document.TypeOf("info.pwd()"), kJsonTypeFailing);
  EXPECT_EQ(document.TypeOf("FolderList[1"), kJsonTypeFailing);
}

// A name that an existing value lacks is nothing, but a step through null or through something
// missing fails, as it would throw in script. So "gone" and "gone.x" report different kinds. The
// empty path stands for the root.
TEST(JsonObject, TypeOfReportsTheKinds) {
  JsonObject document = Parsed(R"({"s":"x","n":1,"b":false,"o":{},"a":[],"z":null})");
  struct Case {
    const char* path;
    int kind;
  };
  const Case cases[] = {
      {"s", kJsonTypeString},     {"n", kJsonTypeNumber},         {"b", kJsonTypeBoolean},
      {"o", kJsonTypeObject},     {"a", kJsonTypeArray},          {"z", kJsonTypeNothing},
      {"gone", kJsonTypeNothing}, {"s.length", kJsonTypeNothing}, {"gone.x", kJsonTypeFailing},
      {"z.x", kJsonTypeFailing},  {"", kJsonTypeObject},          {"a[0]", kJsonTypeNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(document.TypeOf(c.path), c.kind) << c.path;
}

// A string converts only when the whole of it, apart from surrounding blanks, is a number: "
// -1.5e3 " gives -1500 and "12abc" gives 0, not 12. True gives 0 as well, not 1. A result of 0 can
// therefore mean a real zero, a wrong type or a missing member.
TEST(JsonObject, GetNumberConvertsNumericStringsOnly) {
  JsonObject document =
      Parsed(R"({"n":2.5,"s":" -1.5e3 ","w":"12abc","e":"","b":true,"o":{},"z":null})");
  EXPECT_EQ(document.GetNumber("n"), 2.5);
  EXPECT_EQ(document.GetNumber("s"), -1500);
  for (const char* path : {"w", "e", "b", "o", "z", "missing", "z.x", ""}) {
    EXPECT_EQ(document.GetNumber(path), 0) << path;
  }
}

TEST(JsonObject, GetObjectCopiesTheMember) {
  JsonObject answer = Parsed(R"({"zt":0,"one":1,"str":"1","info":{"f_id":"x"},"n":null})");
  EXPECT_EQ(answer.GetObject("zt").ToJson(), "0");
  EXPECT_EQ(answer.GetObject("one").ToJson(), "1");
  EXPECT_EQ(answer.GetObject("str").ToJson(), "\"1\"");
  // A missing member gives an object whose root is nothing, which writes as "" and counts -1. A
  // member that is null gives a root of null and writes as such, so the caller can still tell them
  // apart.
  EXPECT_EQ(answer.GetObject("missing").ToJson(), "");
  EXPECT_EQ(answer.GetObject("missing").Count(), -1);
  EXPECT_EQ(answer.GetObject("n").ToJson(), "null");

  // The copy is independent of the document it came from.
  JsonObject info = answer.GetObject("info");
  EXPECT_EQ(info.GetText("f_id"), "x");
  // This write must stay out of the source document. Plain copies of a JsonObject behave the other
  // way and share their content.
  info.SetMember("f_id", "changed", false);
  EXPECT_EQ(answer.GetText("info.f_id"), "x");
}

TEST(JsonObject, ParseTwiceReplacesTheWholeDocument) {
  JsonObject document;
  ASSERT_TRUE(document.Parse(R"({"zt":1,"info":"first","text":[1,2]})"));
  ASSERT_TRUE(document.Parse(R"({"zt":0})"));
  EXPECT_EQ(document.ToJson(), R"({"zt":0})");
  EXPECT_EQ(document.GetText("info"), "");
  // A failed Parse discards the earlier content too, so values of a previous answer cannot be read
  // as if they came from the new one.
  EXPECT_FALSE(document.Parse("not json"));
  EXPECT_EQ(document.GetText("zt"), "");
}

// ---- Building ----

TEST(JsonObject, BuildsAListWithSetMember) {
  // A fresh document is already an empty object, so members can be set without a Parse or Reset
  // first. The nested step below works because FolderList[1] exists by then; SetMember does not
  // create missing parents.
  JsonObject document;
  EXPECT_EQ(document.ToJson(), "{}");
  ASSERT_TRUE(document.SetMember("FolderList", "[{},{}]", true));
  ASSERT_TRUE(document.SetMember("FolderList[1].name", "abc", false));
  EXPECT_EQ(document.ToJson(), R"({"FolderList":[{},{"name":"abc"}]})");

  // New members are appended, existing ones replaced in place.
  document.SetMember("b", "1", true);
  document.SetMember("FolderList", "[]", true);
  document.SetMember("c", "", true);  // empty JSON stands for {}
  EXPECT_EQ(document.ToJson(), R"({"FolderList":[],"b":1,"c":{}})");
}

// With the last argument false the value is the body of a single-quoted script literal, not raw
// text. Escapes are decoded, an unknown one such as \q loses its backslash, and double quotes pass
// as they are. A bare apostrophe, a raw line feed or a final backslash would break the literal, so
// the value is refused and callers have to escape such text beforehand.
TEST(JsonObject, SetMemberReadsTheValueAsAStringLiteralBody) {
  struct Case {
    const char* value;
    bool stored;
    const char* json;  // GetText("v", true) afterwards
  };
  const Case cases[] = {
      {"\\u6587", true, "\"\xCE\xC4\""},  // 文
      {"it\\'s", true, "\"it's\""},
      {"a\\\\b", true, "\"a\\\\b\""},
      {"a\\nb", true, "\"a\\nb\""},
      {"\\q", true, "\"q\""},
      {"say \"hi\"", true, "\"say \\\"hi\\\"\""},
      {"it's", false, ""},
      {"line\nbreak", false, ""},
      {"trailing\\", false, ""},
  };
  for (const Case& c : cases) {
    JsonObject document;
    EXPECT_EQ(document.SetMember("v", c.value, false), c.stored) << c.value;
    // After a refusal the member does not exist at all, which reads as "" even in JSON form; a
    // stored empty string would read as a pair of quotes.
    EXPECT_EQ(document.GetText("v", true), c.json) << c.value;
  }
}

// Refusals come from the path (a missing or null parent, a string parent, a named member on an
// array, the empty path, an index far past the growth limit) or from the value. Comparing the
// whole document afterwards proves that nothing was half applied, such as an array already
// lengthened.
TEST(JsonObject, SetMemberChangesNothingOnBadPathsOrValues) {
  const std::string before = R"({"a":{"b":1},"s":"x","z":null,"l":[1]})";
  struct Case {
    const char* path;
    const char* value;
    bool asJson;
  };
  const Case cases[] = {
      {"missing.b", "1", true},  {"z.b", "1", true},
      {"s.b", "1", true},        {"a.b", "{zt:1}", true},
      {"a.b", "alert(1)", true}, {"a.b", "[1", true},
      {"", "1", true},           {"a b", "1", true},
      {"l.name", "1", true},     {"l[4000000000]", "1", true},
      {"a.b", "x'y", false},     {"a['b", "1", true},
  };
  for (const Case& c : cases) {
    // Each case parses its own copy, so a change made by one case could not hide or cause a
    // failure in the next.
    JsonObject document = Parsed(before);
    EXPECT_FALSE(document.SetMember(c.path, c.value, c.asJson)) << c.path << " = " << c.value;
    EXPECT_EQ(document.ToJson(), before) << c.path << " = " << c.value;
  }
}

TEST(JsonObject, AnIndexBeyondTheEndExtendsTheArray) {
  JsonObject document = Parsed(R"({"l":[1]})");
  ASSERT_TRUE(document.SetMember("l[3]", "x", false));
  EXPECT_EQ(document.ToJson(), R"({"l":[1,null,null,"x"]})");
  EXPECT_EQ(document.Count("l"), 4);
  // Elements 1 and 2 only fill the gap between the old end and index 3. They write as null and
  // count towards the length, yet their kind is nothing and Has denies them.
  EXPECT_EQ(document.TypeOf("l[1]"), kJsonTypeNothing);
  EXPECT_FALSE(document.Has("l[1]"));
}

TEST(JsonObject, SetMemberExpressionAndSetNumber) {
  JsonObject document;
  ASSERT_TRUE(document.SetMemberExpression("list", R"([{"id":1}])"));
  EXPECT_FALSE(document.SetMemberExpression("list", "new Array()"));
  // SetNumber rounds to 13 significant digits before storing. 0.1 + 0.2 is 0.30000000000000004 as
  // a double and becomes exactly 0.3, while 123456789012345678 keeps 1234567890123 and gets five
  // zeros.
  ASSERT_TRUE(document.SetNumber("n", 0.1 + 0.2));
  ASSERT_TRUE(document.SetNumber("big", 123456789012345678.0));
  // JSON has no form for these values, so they are refused and no member is created.
  EXPECT_FALSE(document.SetNumber("nan", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(document.SetNumber("inf", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(document.ToJson(), R"({"list":[{"id":1}],"n":0.3,"big":123456789012300000})");
  EXPECT_EQ(document.GetNumber("n"), 0.3);

  // An empty expression leaves the member holding nothing.
  ASSERT_TRUE(document.SetMemberExpression("n", ""));
  EXPECT_EQ(document.TypeOf("n"), kJsonTypeNothing);
  // A member holding nothing is left out of the written object. This differs from SetMember, where
  // an empty JSON value stores {}.
  EXPECT_EQ(document.ToJson(), R"({"list":[{"id":1}],"big":123456789012300000})");
}

// Push takes its value by the same two readings as SetMember: a literal body by default, JSON when
// the last argument is true. A target that is not an array is replaced by one, and its old value
// is lost, so "x" does not appear in the result. Only the last step of the path may be missing;
// "gone.list" has no parent and fails.
TEST(JsonObject, PushMakesAnArrayAndAppends) {
  JsonObject document = Parsed(R"({"list":[1],"s":"x"})");
  EXPECT_TRUE(document.Push("a\\u0062", "list"));
  EXPECT_TRUE(document.Push(R"({"k":[true]})", "list", true));
  EXPECT_TRUE(document.Push("y", "s"));            // a string becomes an array first
  EXPECT_TRUE(document.Push("1", "fresh", true));  // a missing member is created
  EXPECT_TRUE(document.Push("", "empty", true));   // nothing appended, but an array now
  EXPECT_FALSE(document.Push("bad'", "list"));
  EXPECT_FALSE(document.Push("{bad}", "list", true));
  EXPECT_FALSE(document.Push("1", "gone.list", true));
  EXPECT_EQ(document.ToJson(),
            R"({"list":[1,"ab",{"k":[true]}],"s":["y"],"fresh":[1],"empty":[]})");

  // The default root {} is no array either, so it gives way to one.
  JsonObject root;
  EXPECT_TRUE(root.Push("first"));  // the empty path is the root
  EXPECT_EQ(root.ToJson(), R"(["first"])");
}

TEST(JsonObject, ElementOperations) {
  JsonObject document = Parsed(R"({"list":[{"id":"a"},2.5,"s"]})");
  EXPECT_EQ(document.GetElementObject(0, "list").ToJson(), R"({"id":"a"})");
  // An index past the end or below zero, or a list that is absent, gives an empty result rather
  // than an error.
  EXPECT_EQ(document.GetElementObject(3, "list").ToJson(), "");
  EXPECT_EQ(document.GetElementText(1, "list"), "2.5");
  EXPECT_EQ(document.GetElementText(2, "list"), "s");
  EXPECT_EQ(document.GetElementText(2, "list", true), "\"s\"");
  EXPECT_EQ(document.GetElementText(-1, "list"), "");
  EXPECT_EQ(document.GetElementText(0, "gone"), "");

  JsonObject root = Parsed(R"(["a","b","c","d"])");
  EXPECT_EQ(root.GetElementText(1), "b");
  EXPECT_TRUE(root.SetRootElement(1, "B"));
  // Index 4 equals the current length, so this appends.
  EXPECT_TRUE(root.SetRootElement(4, R"({"e":5})", true));
  EXPECT_FALSE(root.SetRootElement(0, "x'", false));
  EXPECT_EQ(root.ToJson(), R"(["a","B","c","d",{"e":5}])");
  EXPECT_TRUE(root.RemoveRootElement(0));
  EXPECT_TRUE(root.RemoveRootElement(-1));  // splice counts a negative start from the end
  // The two removals took "a" and then the last element, {"e":5}. Three elements are left with
  // indexes 0 to 2, so 3 is out of range.
  EXPECT_FALSE(root.RemoveRootElement(3));
  EXPECT_EQ(root.ToJson(), R"(["B","c","d"])");

  JsonObject object = Parsed(R"({"a":1})");
  // On an object the same call sets a member instead of an element, but removal by index works on
  // arrays only.
  EXPECT_TRUE(object.SetRootElement(7, "seven"));  // names the member "7"
  EXPECT_FALSE(object.RemoveRootElement(0));
  EXPECT_EQ(object.ToJson(), R"({"a":1,"7":"seven"})");
}

// The last step of the path must be an index into an array. A quoted member name, a string's
// character and an index past the end are refused. Later elements move down, so a caller removing
// several by ascending index has to allow for the shift.
TEST(JsonObject, RemoveElementTakesAnArrayElementOut) {
  JsonObject document = Parsed(R"({"list":[1,2,3],"o":{"x":[4,5]},"s":"abc"})");
  EXPECT_TRUE(document.RemoveElement("list[1]"));
  EXPECT_TRUE(document.RemoveElement("o.x[0]"));
  EXPECT_FALSE(document.RemoveElement("list[5]"));
  EXPECT_FALSE(document.RemoveElement("s[0]"));
  EXPECT_FALSE(document.RemoveElement("o['x']"));
  EXPECT_FALSE(document.RemoveElement("gone[0]"));
  EXPECT_EQ(document.ToJson(), R"({"list":[1,3],"o":{"x":[5]},"s":"abc"})");
}

TEST(JsonObject, ResetSetRootAndClear) {
  JsonObject document = Parsed(R"({"a":1})");
  document.Reset(kJsonTypeArray);
  EXPECT_EQ(document.ToJson(), "[]");
  document.Reset(kJsonTypeString);  // other kinds do nothing
  EXPECT_EQ(document.ToJson(), "[]");
  // Nothing counts as a request for an empty object, the same result as kJsonTypeObject gives.
  document.Reset(kJsonTypeNothing);
  EXPECT_EQ(document.ToJson(), "{}");
  document.Reset(kJsonTypeArray);
  document.Reset(kJsonTypeObject);
  EXPECT_EQ(document.ToJson(), "{}");

  // The value is a literal body here too: \t is decoded to a tab, stored, and escaped again on
  // writing.
  EXPECT_TRUE(document.SetRoot("plain\\ttext"));
  EXPECT_EQ(document.ToJson(), "\"plain\\ttext\"");
  EXPECT_TRUE(document.SetRoot("[1,{}]", true));
  EXPECT_EQ(document.ToJson(), "[1,{}]");
  // Empty JSON is an error for the root, although SetMember takes it as {}. Both refusals here
  // leave the old root in place.
  EXPECT_FALSE(document.SetRoot("", true));
  EXPECT_FALSE(document.SetRoot("it's"));
  EXPECT_EQ(document.ToJson(), "[1,{}]");
  document.Clear();
  EXPECT_EQ(document.ToJson(), "{}");
}

// Has is false for a null member just as for a missing one, but an empty string and 0 are values
// and count as present. It is also false for the empty path, while Keys accepts that path and
// lists the root's names.
TEST(JsonObject, HasAndKeys) {
  JsonObject document = Parsed(R"({"b":1,"a":null,"c":{"x":"","y":0},"l":["p","q"],"s":"t"})");
  EXPECT_TRUE(document.Has("b"));
  EXPECT_FALSE(document.Has("a"));
  EXPECT_TRUE(document.Has("c.x"));
  EXPECT_FALSE(document.Has("c.z"));
  EXPECT_FALSE(document.Has("a.x"));
  EXPECT_FALSE(document.Has(""));

  std::vector<std::string> names;
  EXPECT_EQ(document.Keys("", names), 5);
  // Names come in document order, not sorted: "b" stands before "a".
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c", "l", "s"}));
  EXPECT_EQ(document.Keys("c", names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(document.Keys("l", names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1"}));
  // Each call replaces the list instead of adding to it, and a value without members, or a path
  // that fails, leaves it empty. Names from an earlier call never linger.
  EXPECT_EQ(document.Keys("s", names), 0);
  EXPECT_EQ(document.Keys("a.x", names), 0);
  EXPECT_TRUE(names.empty());
}

// Assignment and copy construction hand over the same underlying document, so a copy is no
// snapshot: the member set through second appears in first. Parse and Create give only the object
// they are called on a new document and leave the other holders with the old one.
TEST(JsonObject, CopiesShareTheDocumentUntilOneParsesAgain) {
  JsonObject first = Parsed(R"({"a":1})");
  JsonObject second = first;
  second.SetMember("b", "2", true);
  EXPECT_EQ(first.ToJson(), R"({"a":1,"b":2})");

  second.Parse(R"({"c":3})");
  EXPECT_EQ(first.ToJson(), R"({"a":1,"b":2})");
  EXPECT_EQ(second.ToJson(), R"({"c":3})");

  JsonObject third;
  third = first;
  third.Create();
  EXPECT_EQ(third.ToJson(), "{}");
  EXPECT_EQ(first.ToJson(), R"({"a":1,"b":2})");
}

// ---- Code page 936 at the edges ----

TEST(JsonObject, TextsCrossAsCodePage936) {
  // 文件 is CE C4 BC FE; 丂 (81 40) and 乗 (81 5C) have ASCII-range trail bytes.
  const std::string names = "\xCE\xC4\xBC\xFE";
  JsonObject document;
  ASSERT_TRUE(document.Parse("{\"" + names + "\":\"\x81\x40\",\"esc\":\"\\u6587\"}"));
  EXPECT_EQ(document.GetText(names), "\x81\x40");  // a non-ASCII member name
  EXPECT_EQ(document.GetText("['" + names + "']"), "\x81\x40");
  EXPECT_EQ(document.GetText("esc"), "\xCE\xC4");

  // A trail byte 0x5C is no backslash: the character goes in and out unchanged.
  ASSERT_TRUE(document.SetMember("t", "\x81\x5C", false));
  EXPECT_EQ(document.GetText("t"), "\x81\x5C");
  // The pair is written as it is. Treated byte by byte, its 5C would be doubled here, and above it
  // would have been refused as a trailing backslash.
  EXPECT_EQ(document.GetText("t", true), "\"\x81\x5C\"");

  // Characters without a code-936 form come back in their four-byte forms, a lone surrogate as
  // "?"; ToJson keeps its escapes.
  ASSERT_TRUE(
      document.Parse(R"({"e":"\ud83d\ude00!","lone":"\udc00","z":"a\u0000b","f":"\ufeff"})"));
  EXPECT_EQ(document.GetText("e"), "\x94\x39\xFC\x36!");
  EXPECT_EQ(document.GetText("lone"), "?");
  EXPECT_EQ(document.GetText("z"), "a");  // texts end at a zero character
  EXPECT_EQ(document.ToJson(),
            "{\"e\":\"\x94\x39\xFC\x36!\",\"lone\":\"?\",\"z\":\"a\\u0000b\",\"f\":\"\\ufeff\"}");
}

// ---- Bad input ----

TEST(JsonObject, DeepNestingIsRefusedWithoutCrashing) {
  // Without a depth limit, a parser that recurses would spend a stack frame on each of these
  // 10,000 levels. The refusal leaves null, like any other bad text.
  for (const char* open : {"[", "{\"a\":"}) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += open;
    JsonObject document;
    EXPECT_FALSE(document.Parse(deep + "1")) << open;
    EXPECT_EQ(document.ToJson(), "null");
  }
  // Exactly 512 levels must pass, and one more pair of brackets around the same text must fail,
  // which pins the limit from both sides.
  std::string within(512, '[');
  within += std::string(512, ']');
  EXPECT_TRUE(JsonObject().Parse(within));
  EXPECT_FALSE(JsonObject().Parse("[" + within + "]"));
  // The same limit for objects: 512 levels are read, 513 are not.
  std::string objects;
  for (int i = 0; i < 511; ++i) objects += "{\"a\":";
  // The innermost {} is a level itself, so 511 wrappers around it make 512.
  objects += "{}" + std::string(511, '}');
  EXPECT_TRUE(JsonObject().Parse(objects));
  EXPECT_FALSE(JsonObject().Parse("{\"a\":" + objects + "}"));
}

TEST(JsonObject, AnAssignmentGrowsAnArrayByAtMostItsLimit) {
  // 1,048,576 gap elements before the assigned one are allowed; one more is refused.
  JsonObject within;
  ASSERT_TRUE(within.SetMember("l", "[]", true));
  EXPECT_TRUE(within.SetMember("l[1048576]", "1", true));
  // Indexes 0 to 1048575 are the 1,048,576 gap elements, and the assigned element adds one to the
  // count.
  EXPECT_EQ(within.Count("l"), 1048577);
  EXPECT_EQ(within.GetText("l[1048576]"), "1");
  JsonObject beyond;
  // The array starts with one element, so assigning index 1048578 would need gap elements 1 to
  // 1048577, which is 1,048,577 of them and one over the limit. The refusal leaves the length at
  // 1.
  ASSERT_TRUE(beyond.SetMember("l", "[7]", true));
  EXPECT_FALSE(beyond.SetMember("l[1048578]", "1", true));
  EXPECT_EQ(beyond.Count("l"), 1);
}

TEST(JsonObject, SettersRefuseToBuildTooDeep) {
  std::string nested(500, '[');
  nested += std::string(500, ']');
  std::string path = "a";
  JsonObject document;
  ASSERT_TRUE(document.SetMember("a", "{}", true));
  // Each round puts one more object inside the last. With the root and "a" that makes 22 levels,
  // the value at the final path being the 22nd.
  for (int i = 0; i < 20; ++i) {
    path += ".b";
    document.SetMember(path, "{}", true);
  }
  // The depth of the target and of the value add up: 21 levels above plus 500 in the value make
  // 521, past the 512 that Parse reads. Push goes one deeper still, since the value lies inside
  // the array at that path.
  EXPECT_FALSE(document.SetMember(path, nested, true));
  EXPECT_FALSE(document.Push(nested, path, true));
  // The same value directly under the root reaches only 501 levels, so the refusals above were due
  // to the total and not to the value itself.
  EXPECT_TRUE(document.SetMember("shallow", nested, true));
  EXPECT_EQ(document.Count("shallow"), 1);
}

// Because the root is an object, its closing brace is the last byte and no shorter prefix can be
// complete. A bare number would not do: cut short, 12 is still the valid 1. Reading "zt"
// afterwards shows that members read before the cut are not kept.
TEST(JsonObject, TruncatedAnswersFailAtEveryLength) {
  const std::string full =
      R"({"zt":1,"info":{"f_id":"x\"y","n":-1.5e-3,"ok":true,"no":null},"text":[{},[],"\u6587"]})";
  ASSERT_TRUE(JsonObject().Parse(full));
  for (std::size_t length = 0; length < full.size(); ++length) {
    JsonObject document;
    EXPECT_FALSE(document.Parse(full.substr(0, length))) << length;
    EXPECT_EQ(document.GetText("zt"), "") << length;
  }
}

TEST(JsonObject, ParsesFiftyMegabytesOfText) {
  // About 50 MB: 50,000 entries of about 1 KB, Chinese text included.
  const std::string filler(1000, 'x');
  std::string text = R"({"zt":1,"text":[)";
  // Reserving near the final size spares the string most of its regrowing and copying while the
  // entries are added.
  text.reserve(52'000'000);
  for (int i = 0; i < 50'000; ++i) {
    if (i) text += ',';
    text += "{\"name_all\":\"\xCE\xC4" + std::to_string(i) + R"(","id":)" + std::to_string(i) +
            R"(,"pad":")" + filler + R"("})";
  }
  text += "]}";
  ASSERT_GT(text.size(), 50'000'000u);
  JsonObject document;
  ASSERT_TRUE(document.Parse(text));
  EXPECT_EQ(document.Count("text"), 50'000);
  // The expected text is split in two because a hexadecimal escape takes in all the digits that
  // follow it: written as one literal, \xC4 would swallow 49999.
  EXPECT_EQ(document.GetText("text[49999].name_all"),
            "\xCE\xC4"
            "49999");
  EXPECT_EQ(document.GetText("text[49999].id"), "49999");

  // The missing byte is the root's closing brace, so the error appears only after all 50,000
  // entries have been read, and the large document must still be given up.
  text.pop_back();  // the same text cut short by one byte
  EXPECT_FALSE(document.Parse(text));
}

}  // namespace
}  // namespace qitong::core
