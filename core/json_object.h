// JsonObject: a JSON document read and written through JavaScript-style member paths.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qitong::core {

class JsonValue;
struct JsonPathStep;

// A member path read once (ParseJsonPath, core/json_path.h), for reading the same kind of
// member many times without reading its text again: see GetTextAt and TypeAt.
// Steps may be edited between reads (IndexStep for the next element).
using JsonSteps = std::span<const JsonPathStep>;

// Kinds reported by JsonObject::TypeOf and taken by JsonObject::Reset.
inline constexpr int kJsonTypeFailing = -1;  // a path that cannot be evaluated
inline constexpr int kJsonTypeNothing = 0;   // nothing (missing member) or null
inline constexpr int kJsonTypeBoolean = 1;
inline constexpr int kJsonTypeNumber = 2;
inline constexpr int kJsonTypeObject = 4;
inline constexpr int kJsonTypeArray = 5;
inline constexpr int kJsonTypeString = 6;

// One JSON value, the root, held in a native tree (no script engine: nothing handed to this
// class is ever evaluated as code).
//
// Texts in and out are code page 936. Inside, strings are UTF-16 as a JavaScript engine holds
// them; a character without a code-936 form comes back as "?".
//
// Values: object (members in creation order), array, string, number (a double), true, false,
// null, or nothing (a member that does not exist). The root starts as an empty object.
//
// Paths address a value relative to the root, as the text after the root in a JavaScript member
// expression: "zt", "info['f_id']", "text[0]['name_all']", "FolderList[3].id". Steps:
//   name        letters, digits, "_" or "$" (or any non-ASCII character), not starting with a
//               digit; the first step of a path, or after a "."
//   [index]     decimal digits without a leading zero (except "0" itself)
//   ['name']    a single- or double-quoted JavaScript string literal, escapes decoded
// Blanks (space, tab) may stand between steps. A path may start with "[". The empty path names
// the root in Count, Push, GetElementObject, GetElementText, Keys and TypeOf; the other
// operations treat it as a failing path. A step naming a member or index that the value lacks gives
// nothing, also on a string, number or boolean. A step on nothing or null fails, as does a path
// that is not made of these steps; a failing read gives empty text, 0 or false, and a failing write
// changes nothing. Indexes work on arrays; on an object "[3]" names the member "3" and on an array
// "['3']" names element 3.
//
// Copies share the document (as two references to one engine would): a change through one is
// seen through the other, until one of them calls Create or Parse, which give it a new
// document. A JsonObject and its copies belong to one thread.
class JsonObject {
 public:
  // A document whose root is an empty object (the state Create gives).
  JsonObject();
  ~JsonObject();
  JsonObject(const JsonObject& other);
  JsonObject& operator=(const JsonObject& other);

  // Starts a new document, root an empty object.
  void Create();

  // Replaces the document by a new one holding the value that `text`, strict JSON (RFC 8259),
  // denotes. True when that value is neither null nor nothing. Empty or blank text leaves the
  // root nothing; text that is not JSON (HTML, truncated JSON, a script expression, nesting
  // deeper than 512 levels) leaves the root null. Linear in the text length.
  bool Parse(std::string_view text);

  // The document as compact JSON, written as json2.js's JSON.stringify writes it (see
  // core/json_writer.h). A root that is nothing gives empty text.
  std::string ToJson() const;

  // Sets the value at `path`. With `asJson` false, `value` is read as the body of a JavaScript
  // single-quoted string literal (backslash escapes decoded) and stored as a string; a body with
  // an unescaped "'", a line break or a trailing lone backslash changes nothing. With `asJson`
  // true, `value` is read as JSON (empty text as "{}"); text that is not JSON changes nothing.
  // Every step but the last must reach an object or array; the last creates the member
  // (appended after the others) or replaces its value; an index at or beyond the end of an
  // array extends it (the gap reads as nothing and is written as null). Returns true when the
  // value was stored; callers may ignore it.
  bool SetMember(std::string_view path, std::string_view value, bool asJson);

  // Sets the value at `path` to `expression` read as JSON; an empty expression stores nothing
  // (the member then reads as missing). Text that is not JSON changes nothing.
  bool SetMemberExpression(std::string_view path, std::string_view expression);

  // Sets the value at `path` to `number` rounded to 13 significant digits (its "%.13g" text).
  // A NaN or infinite number changes nothing.
  bool SetNumber(std::string_view path, double number);

  // The number at `path`; a string converts when it is a decimal number ("12", " -1.5e3 "); any
  // other value, nothing and a failing path give 0.
  double GetNumber(std::string_view path) const;

  // The value at `path` as compact JSON text; nothing and a failing path give empty text.
  std::string GetMemberJson(std::string_view path) const;

  // With `asJson` true: as GetMemberJson. With `asJson` false the plain text: a string's text
  // (up to its first zero character), a number as "%.13g" writes it ("1", "0.5",
  // "1.234567890123e+13"), "true" or "false", an object or array as compact JSON; nothing, null
  // and a failing path give empty text.
  std::string GetText(std::string_view path, bool asJson = false) const;
  // As GetText and TypeOf of the path whose steps these are (no steps: the root).
  std::string GetTextAt(JsonSteps steps, bool asJson = false) const;
  int TypeAt(JsonSteps steps) const;

  // A new document whose root is a copy of the value at `path`; nothing or a failing path gives a
  // document whose root is nothing (ToJson empty).
  JsonObject GetObject(std::string_view path) const;

  // The number of elements of an array or members of an object at `path` (an extended array's
  // gaps count as elements); 0 for a string, number or boolean; -1 for nothing, null and a
  // failing path. Callers treat any result below 1 as an empty list.
  int Count(std::string_view path = {}) const;

  // Makes the value at `path` an array unless it is one (a missing member is created), then
  // appends `value`: with `raw` false the decoded single-quoted literal body as a string (see
  // SetMember), with `raw` true `value` read as JSON (empty: nothing appended). An invalid value
  // changes nothing.
  bool Push(std::string_view value, std::string_view path = {}, bool raw = false);

  // The element `index` of the value at `path`, as a new document (as GetObject).
  JsonObject GetElementObject(int index, std::string_view path = {}) const;

  // The element `index` of the value at `path` as text (as GetText).
  std::string GetElementText(int index, std::string_view path = {}, bool asJson = false) const;

  // Sets the root's element (or, on an object root, the member named by the decimal `index`):
  // `value` as a string literal body (`raw` false) or as JSON (`raw` true).
  bool SetRootElement(int index, std::string_view value, bool raw = false);

  // Removes element `index` of a root array, with JavaScript splice rules (a negative index
  // counts from the end). Anything else changes nothing.
  bool RemoveRootElement(int index);

  // Removes the array element that `path` names by its last step, an index ("list[2]").
  bool RemoveElement(std::string_view path);

  // Root an empty object for kind 0 or 4, an empty array for kind 5; other kinds do nothing.
  void Reset(int kind);

  // Sets the root: `value` as a string literal body (`raw` false) or as JSON (`raw` true).
  bool SetRoot(std::string_view value, bool raw = false);

  // True when the value at `path` exists and is not null.
  bool Has(std::string_view path) const;

  // The member names of an object (in order) or the indexes of an array ("0", "1", ...) at
  // `path`, into `names`; returns their number. Anything else gives 0 names.
  int Keys(std::string_view path, std::vector<std::string>& names) const;

  // The kind of the value at `path`: kJsonTypeNothing (also for null), kJsonTypeBoolean,
  // kJsonTypeNumber, kJsonTypeObject, kJsonTypeArray, kJsonTypeString; kJsonTypeFailing for a
  // failing path.
  int TypeOf(std::string_view path) const;

  // The root becomes an empty object.
  void Clear();

 private:
  struct Document;
  std::shared_ptr<Document> doc_;
};

}  // namespace qitong::core
