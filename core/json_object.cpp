// JsonObject: a JSON document read and written through JavaScript-style member paths.
#include "core/json_object.h"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "core/js_literal.h"
#include "core/json_number.h"
#include "core/json_parser.h"
#include "core/json_path.h"
#include "core/json_value.h"
#include "core/json_writer.h"
#include "platform/codepage.h"

namespace qitong::core {

// Every path operation runs the same way: code-936 text becomes UTF-16, ReadPath turns the path
// into steps, and LookUpPath reads or AssignmentTarget writes in the tree under doc_->root.
// Setters finish reading path and value before they touch the tree, so bad input leaves it as it
// was. JsonTextOf and PlainTextOf turn values back into code-936 text. Copies of a JsonObject hold
// the same Document: Create and Parse swap in a new one, while the other writing operations change
// the shared root in place.
struct JsonObject::Document {
  JsonValue root = JsonValue::MakeObject();
};

namespace {

std::u16string ToUtf16(std::string_view text) { return platform::Cp936ToUtf16(text); }

// Code-936 text of `units`, ending at the first zero character as texts of the system do.
std::string ToText(std::u16string_view units) {
  // Without a zero character find gives npos, and substr(0, npos) then keeps the whole text.
  std::size_t zero = units.find(u'\0');
  return platform::Utf16ToCp936(units.substr(0, zero));
}

// Reads a caller's path. The empty path names the root only where `emptyIsRoot`; elsewhere it
// fails, because those operations join the root and the path with a "." that needs a name after it.
bool ReadPath(std::string_view path, std::vector<JsonPathStep>& steps, bool emptyIsRoot = false) {
  if (path.empty() && !emptyIsRoot) return false;
  return ParseJsonPath(ToUtf16(path), steps);
}

// The value that a setter stores: the body of a single-quoted literal as a string, or JSON text.
// `emptyJson` is what empty JSON text stands for (nullptr: empty text is invalid).
bool ReadSetterValue(std::string_view value, bool asJson, const char16_t* emptyJson,
                     JsonValue& out) {
  std::u16string units = ToUtf16(value);
  if (!asJson) {
    // The flag carries the failure because an empty decoded string is a valid result.
    bool ok = false;
    std::u16string decoded = DecodeJsStringLiteral(units, ok);
    if (!ok) return false;
    out = JsonValue::MakeString(std::move(decoded));
    return true;
  }
  // Just the empty text gets the substitute; blanks alone go on to the parser, which refuses them.
  if (units.empty()) {
    if (emptyJson == nullptr) return false;
    units = emptyJson;
  }
  return ParseJsonText(units, out);
}

// Stores `value` at `steps` unless the tree would grow deeper than any walk may recurse.
bool Assign(JsonValue& root, const std::vector<JsonPathStep>& steps, JsonValue value) {
  // Checked before AssignmentTarget, because that call may create the last member, and a refusal
  // after it would leave an empty member behind. With the limit of 512, a path of 3 steps and a
  // value of depth 510 make 513 and are refused.
  if (static_cast<int>(steps.size()) + value.Depth() > kMaxJsonDepth) return false;
  JsonValue* target = AssignmentTarget(root, steps);
  if (target == nullptr) return false;
  *target = std::move(value);
  return true;
}

// A member name as the code-936 text writes it, read back: names of characters without a
// code-936 form (a lone surrogate) come back with "?" in their place.
std::u16string WrittenName(std::u16string_view name) {
  return platform::Cp936ToUtf16(platform::Utf16ToCp936(name));
}

// True when `name` is written as itself; decided without converting for the usual ASCII names.
bool WrittenAsItself(std::u16string_view name) {
  bool ascii = true;
  for (char16_t unit : name) ascii = ascii && unit < 0x80;
  return ascii || WrittenName(name) == name;
}

// True when an object of `value` has two members holding values whose names are written as the
// same text.
bool HasNamesThatWriteAlike(const JsonValue& value) {
  if (const JsonArray* elements = value.Elements()) {
    for (const JsonValue& element : *elements) {
      if (HasNamesThatWriteAlike(element)) return true;
    }
    return false;
  }
  const JsonMembers* members = value.Members();
  if (members == nullptr) return false;
  bool allWrittenAsThemselves = true;
  for (std::size_t i = 0; i < members->Size(); ++i) {
    const JsonMember& member = members->At(i);
    // A member holding nothing cannot clash, and the merge below drops such members as well.
    if (member.value.IsNothing()) continue;
    if (HasNamesThatWriteAlike(member.value)) return true;
    allWrittenAsThemselves = allWrittenAsThemselves && WrittenAsItself(member.name);
  }
  if (allWrittenAsThemselves) return false;  // distinct names stay distinct
  // This second pass runs when some name changes in code 936. A lone surrogate and a real "?" are
  // different names in the tree, yet both are written as "?", so the second insert fails and
  // reports the clash.
  std::unordered_set<std::u16string> seen;
  for (std::size_t i = 0; i < members->Size(); ++i) {
    const JsonMember& member = members->At(i);
    if (!member.value.IsNothing() && !seen.insert(WrittenName(member.name)).second) return true;
  }
  return false;
}

// Members whose names are written as the same text become one, as reading the written document
// would make them (JSON.parse): the member keeps the place of the first and the value of the
// last.
void MergeNamesThatWriteAlike(JsonValue& value) {
  if (JsonArray* elements = value.Elements()) {
    for (JsonValue& element : *elements) MergeNamesThatWriteAlike(element);
    return;
  }
  JsonMembers* members = value.Members();
  if (members == nullptr) return;
  // Built separately, because merging shortens the list and renames members while the old one is
  // still being walked.
  JsonMembers merged;
  for (std::size_t i = 0; i < members->Size(); ++i) {
    JsonMember& member = members->At(i);
    if (member.value.IsNothing()) continue;
    // Nested values are merged before the move below takes them out of the old list.
    MergeNamesThatWriteAlike(member.value);
    // A second member with the same written name reaches the slot of the first and overwrites its
    // value: a lone surrogate with 1, "a" with 2 and "?" with 3 become "?" with 3, then "a" with
    // 2.
    merged.Slot(WrittenName(member.name)) = std::move(member.value);
  }
  *members = std::move(merged);
}

// A null pointer, which lookups give for a missing member, turns into empty text here, so callers
// need no check of their own.
std::string JsonTextOf(const JsonValue* value) {
  if (value == nullptr) return {};
  if (!HasNamesThatWriteAlike(*value)) return ToText(StringifyJson(*value));
  // The merge works on a copy, since reading must not rename members in a document that other
  // JsonObjects may share. The copy is made just for trees with clashing names.
  JsonValue written = *value;
  MergeNamesThatWriteAlike(written);
  return ToText(StringifyJson(written));
}

// Null and nothing both fall to the default case and give empty text, so a caller cannot tell them
// from an empty string by this result; TypeOf can separate the string.
std::string PlainTextOf(const JsonValue* value) {
  if (value == nullptr) return {};
  switch (value->Kind()) {
    case JsonKind::Number:
      // One third comes out as "0.3333333333333", with 13 digits.
      return Number13gText(value->Number());
    case JsonKind::String:
      return ToText(value->Text());
    case JsonKind::Boolean:
      return value->Boolean() ? "true" : "false";
    case JsonKind::Object:
    case JsonKind::Array:
      return JsonTextOf(value);
    default:
      return {};
  }
}

}  // namespace

// doc_ is set from the start, and the methods rely on that: they use it without a null check.
JsonObject::JsonObject() : doc_(std::make_shared<Document>()) {}
JsonObject::~JsonObject() = default;
// Copying shares the pointer, not the tree. As the copy operations are declared and no move
// operations are, std::move on a JsonObject copies too and leaves the source with a usable doc_.
JsonObject::JsonObject(const JsonObject& other) = default;
JsonObject& JsonObject::operator=(const JsonObject& other) = default;

void JsonObject::Create() { doc_ = std::make_shared<Document>(); }

bool JsonObject::Parse(std::string_view text) {
  // Installed before the text is read, so a failed Parse also drops the old content, unlike a
  // failed setter. Other copies keep the old document.
  doc_ = std::make_shared<Document>();
  std::u16string units = ToUtf16(text);
  JsonValue& root = doc_->root;
  // Tested first because ParseJsonText refuses blank text as well, and the root would then end as
  // null instead of nothing.
  if (IsBlankJsonText(units)) {
    root = JsonValue();
    return false;
  }
  if (!ParseJsonText(units, root)) {
    // ParseJsonText leaves its output alone on failure, so without this line the root would stay
    // the empty object of the new document.
    root = JsonValue::MakeNull();
    return false;
  }
  // The text "null" is read without error and still gives false; "0", "false" and "[]" give true.
  return !root.IsNullish();
}

std::string JsonObject::ToJson() const { return JsonTextOf(&doc_->root); }

bool JsonObject::SetMember(std::string_view path, std::string_view value, bool asJson) {
  std::vector<JsonPathStep> steps;
  JsonValue stored;
  // Empty JSON text stands for an empty object here, while Push and SetRoot pass nullptr and so
  // refuse it or handle it themselves.
  if (!ReadPath(path, steps) || !ReadSetterValue(value, asJson, u"{}", stored)) return false;
  return Assign(doc_->root, steps, std::move(stored));
}

bool JsonObject::SetMemberExpression(std::string_view path, std::string_view expression) {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps)) return false;
  JsonValue stored;  // an empty expression stores nothing, as eval() of nothing gives nothing
  if (!expression.empty() && !ParseJsonText(ToUtf16(expression), stored)) return false;
  return Assign(doc_->root, steps, std::move(stored));
}

bool JsonObject::SetNumber(std::string_view path, double number) {
  std::vector<JsonPathStep> steps;
  // NaN and infinities must stop here: their texts are not decimal numbers, which DecimalToDouble
  // requires.
  if (!std::isfinite(number) || !ReadPath(path, steps)) return false;
  // Going through the text does the rounding: 0.1 + 0.2, held as 0.30000000000000004, becomes
  // "0.3" and is stored as the double nearest to 0.3.
  return Assign(doc_->root, steps, JsonValue::MakeNumber(DecimalToDouble(Number13gText(number))));
}

double JsonObject::GetNumber(std::string_view path) const {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps)) return 0;
  const JsonValue* value = LookUpPath(doc_->root, steps).value;
  if (value == nullptr) return 0;
  if (value->Kind() == JsonKind::Number) return value->Number();
  double number = 0;
  // A string that is not numeric falls through to 0, the same result as a stored 0, so callers
  // that must tell them apart need TypeOf or Has.
  if (value->Kind() == JsonKind::String && ParseNumericText(value->Text(), number)) return number;
  return 0;
}

std::string JsonObject::GetMemberJson(std::string_view path) const { return GetText(path, true); }

std::string JsonObject::GetText(std::string_view path, bool asJson) const {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps)) return {};
  const JsonValue* value = LookUpPath(doc_->root, steps).value;
  return asJson ? JsonTextOf(value) : PlainTextOf(value);
}

JsonObject JsonObject::GetObject(std::string_view path) const {
  JsonObject result;
  std::vector<JsonPathStep> steps;
  const JsonValue* value = ReadPath(path, steps) ? LookUpPath(doc_->root, steps).value : nullptr;
  // The root has to be set even when nothing was found: a new JsonObject starts as an empty
  // object, and a missing value would otherwise read as "{}".
  result.doc_->root = value != nullptr ? *value : JsonValue();
  return result;
}

int JsonObject::Count(std::string_view path) const {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps, true)) return -1;
  const JsonValue* value = LookUpPath(doc_->root, steps).value;
  // Must come before the final return, which gives 0 for strings, numbers and booleans; -1 is kept
  // for null, nothing and failing paths.
  if (value == nullptr || value->IsNullish()) return -1;
  if (const JsonArray* elements = value->Elements()) return static_cast<int>(elements->size());
  if (const JsonMembers* members = value->Members()) return static_cast<int>(members->Size());
  return 0;
}

bool JsonObject::Push(std::string_view value, std::string_view path, bool raw) {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps, true)) return false;
  JsonValue element;
  bool appendNothing = raw && value.empty();  // push() with no argument appends nothing
  if (!appendNothing && !ReadSetterValue(value, raw, nullptr, element)) return false;
  // The extra 1 is the array level between the target and the new element. As in Assign, the test
  // precedes AssignmentTarget so that a refusal creates no member.
  if (static_cast<int>(steps.size()) + 1 + element.Depth() > kMaxJsonDepth) return false;
  JsonValue* target = AssignmentTarget(doc_->root, steps);
  if (target == nullptr) return false;
  // Any other value at the path, an object or a string included, is discarded here. This happens
  // even when nothing is appended, so an empty raw value leaves an empty array.
  if (target->Elements() == nullptr) *target = JsonValue::MakeArray();
  if (!appendNothing) target->Elements()->push_back(std::move(element));
  return true;
}

JsonObject JsonObject::GetElementObject(int index, std::string_view path) const {
  JsonObject result;
  std::vector<JsonPathStep> steps;
  if (ReadPath(path, steps, true)) {
    // Adding the index as a last step makes path "list" with index 2 read like "list[2]"; with the
    // empty path it is the root's own element.
    steps.push_back(IndexStep(index));
    const JsonValue* value = LookUpPath(doc_->root, steps).value;
    result.doc_->root = value != nullptr ? *value : JsonValue();
  } else {
    result.doc_->root = JsonValue();
  }
  return result;
}

std::string JsonObject::GetElementText(int index, std::string_view path, bool asJson) const {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps, true)) return {};
  steps.push_back(IndexStep(index));
  const JsonValue* value = LookUpPath(doc_->root, steps).value;
  return asJson ? JsonTextOf(value) : PlainTextOf(value);
}

bool JsonObject::SetRootElement(int index, std::string_view value, bool raw) {
  JsonValue stored;
  if (!ReadSetterValue(value, raw, nullptr, stored)) return false;
  // A one-step path through Assign gives the same depth limit and the same treatment of arrays and
  // objects as SetMember.
  return Assign(doc_->root, {IndexStep(index)}, std::move(stored));
}

bool JsonObject::RemoveRootElement(int index) {
  JsonArray* elements = doc_->root.Elements();
  if (elements == nullptr) return false;
  // splice(start, 1): a negative start counts from the end, clamped to the first element.
  auto size = static_cast<std::int64_t>(elements->size());
  // Worked in 64-bit signed numbers so that adding a negative index cannot wrap. With 5 elements,
  // -2 gives 3, -9 is clamped to 0, and 5 is refused below.
  std::int64_t start = index < 0 ? std::max<std::int64_t>(size + index, 0) : index;
  // Also catches the empty array, where start and size are both 0 and erase would have no element
  // to remove.
  if (start >= size) return false;
  elements->erase(elements->begin() + start);
  return true;
}

bool JsonObject::RemoveElement(std::string_view path) {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps) || steps.empty() || steps.back().arrayIndex < 0) return false;
  // Copied, because pop_back destroys the step that back() refers to.
  const JsonPathStep last = steps.back();
  steps.pop_back();
  // The remaining steps name the array: "list[2]" looks up "list", and "[2]" leaves no steps and
  // so the root. A lookup is used rather than AssignmentTarget, which could create a missing
  // member.
  JsonLookup parent = LookUpPath(doc_->root, steps);
  if (parent.value == nullptr) return false;
  JsonArray* elements = const_cast<JsonValue*>(parent.value)->Elements();
  // The index was found not negative above, so the unsigned cast keeps its value.
  if (elements == nullptr || static_cast<std::uint64_t>(last.arrayIndex) >= elements->size()) {
    return false;
  }
  elements->erase(elements->begin() + last.arrayIndex);
  return true;
}

void JsonObject::Reset(int kind) {
  if (kind == kJsonTypeNothing || kind == kJsonTypeObject) {
    doc_->root = JsonValue::MakeObject();
  } else if (kind == kJsonTypeArray) {
    doc_->root = JsonValue::MakeArray();
  }
}

bool JsonObject::SetRoot(std::string_view value, bool raw) {
  JsonValue stored;
  if (!ReadSetterValue(value, raw, nullptr, stored)) return false;
  // Replaced after the value was read in full, so invalid text keeps the old root. The parser has
  // already limited the depth.
  doc_->root = std::move(stored);
  return true;
}

bool JsonObject::Has(std::string_view path) const {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps)) return false;
  const JsonValue* value = LookUpPath(doc_->root, steps).value;
  return value != nullptr && !value->IsNullish();
}

int JsonObject::Keys(std::string_view path, std::vector<std::string>& names) const {
  // Cleared before anything can fail, so a failing path does not leave names from an earlier call.
  names.clear();
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps, true)) return 0;
  const JsonValue* value = LookUpPath(doc_->root, steps).value;
  if (value == nullptr) return 0;
  if (const JsonMembers* members = value->Members()) {
    // Names pass through ToText, so they end at the first zero character and show "?" for
    // characters without a code-936 form.
    for (std::size_t i = 0; i < members->Size(); ++i) names.push_back(ToText(members->At(i).name));
  } else if (const JsonArray* elements = value->Elements()) {
    for (std::size_t i = 0; i < elements->size(); ++i) names.push_back(std::to_string(i));
  }
  return static_cast<int>(names.size());
}

int JsonObject::TypeOf(std::string_view path) const {
  std::vector<JsonPathStep> steps;
  if (!ReadPath(path, steps, true)) return kJsonTypeFailing;
  return TypeAt(JsonSteps(steps));
}

std::string JsonObject::GetTextAt(JsonSteps steps, bool asJson) const {
  const JsonValue* value = LookUpPath(doc_->root, steps).value;
  return asJson ? JsonTextOf(value) : PlainTextOf(value);
}

int JsonObject::TypeAt(JsonSteps steps) const {
  JsonLookup lookup = LookUpPath(doc_->root, steps);
  if (lookup.failed) return kJsonTypeFailing;
  if (lookup.value == nullptr) return kJsonTypeNothing;
  switch (lookup.value->Kind()) {
    case JsonKind::Boolean:
      return kJsonTypeBoolean;
    case JsonKind::Number:
      return kJsonTypeNumber;
    case JsonKind::String:
      return kJsonTypeString;
    case JsonKind::Object:
      return kJsonTypeObject;
    case JsonKind::Array:
      return kJsonTypeArray;
    default:
      return kJsonTypeNothing;
  }
}

// Keeps the Document and changes its root, so copies see the empty object; after Create they would
// keep the old tree.
void JsonObject::Clear() { doc_->root = JsonValue::MakeObject(); }

}  // namespace qitong::core
