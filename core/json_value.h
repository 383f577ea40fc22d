// The native JSON tree behind JsonObject: values, arrays and objects with members in creation
// order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qitong::core {

// Kinds of a value (JsonObject::TypeOf maps them to its own kind numbers).
enum class JsonKind {
  Nothing,  // a member that does not exist (JavaScript's undefined); also an array gap
  Null,
  Boolean,
  Number,
  String,
  Object,
  Array,
};

// Deepest nesting of arrays and objects a document may hold. Parsing refuses deeper text and
// setters refuse to build deeper trees, so every walk over a tree may recurse safely.
inline constexpr int kMaxJsonDepth = 512;

class JsonValue;
struct JsonMember;

// The members of an object, in the order in which they were created. A name appears once;
// setting an existing name replaces its value in place. Lookups are O(1) for large objects
// (an index is kept once there are more than a few members), so parsing stays linear.
class JsonMembers {
 public:
  JsonMembers();
  JsonMembers(const JsonMembers& other);
  JsonMembers(JsonMembers&& other) noexcept;
  JsonMembers& operator=(const JsonMembers& other);
  JsonMembers& operator=(JsonMembers&& other) noexcept;
  ~JsonMembers();

  std::size_t Size() const;
  const JsonMember& At(std::size_t position) const;
  JsonMember& At(std::size_t position);

  // The value of member `name`, or nullptr when there is none.
  const JsonValue* Find(std::u16string_view name) const;
  JsonValue* Find(std::u16string_view name);

  // The value of member `name`; a missing member is appended holding Nothing.
  JsonValue& Slot(std::u16string_view name);

 private:
  void IndexFrom(std::size_t first);

  std::vector<JsonMember> list_;
  std::unique_ptr<std::unordered_map<std::u16string, std::size_t>> index_;
};

using JsonArray = std::vector<JsonValue>;

// One JSON value, or Nothing. Copies are deep. Strings are UTF-16, as JavaScript holds them, so
// that escapes and lone surrogates survive exactly as an engine would keep them.
class JsonValue {
 public:
  JsonValue() = default;  // Nothing
  static JsonValue MakeNull();
  static JsonValue MakeBoolean(bool value);
  static JsonValue MakeNumber(double value);
  static JsonValue MakeString(std::u16string value);
  static JsonValue MakeObject();
  static JsonValue MakeArray();

  JsonKind Kind() const;
  bool IsNothing() const { return Kind() == JsonKind::Nothing; }
  // Nothing or null: what JavaScript's "== null" is true for.
  bool IsNullish() const;

  bool Boolean() const;                // false unless a boolean true
  double Number() const;               // 0 unless a number
  const std::u16string& Text() const;  // empty unless a string

  // The containers; nullptr when the value is of another kind.
  const JsonMembers* Members() const;
  JsonMembers* Members();
  const JsonArray* Elements() const;
  JsonArray* Elements();

  // Levels of arrays and objects: 0 for a scalar, 1 for a container of scalars, and so on.
  int Depth() const;

 private:
  struct NullTag {};
  std::variant<std::monostate, NullTag, bool, double, std::u16string, JsonArray, JsonMembers> data_;
};

struct JsonMember {
  std::u16string name;
  JsonValue value;
};

}  // namespace qitong::core
