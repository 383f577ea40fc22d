// The native JSON tree behind JsonObject: values, arrays and objects with members in creation
// order.
#include "core/json_value.h"

#include <algorithm>
#include <utility>

namespace qitong::core {

namespace {

// Below this many members a linear scan beats hashing; above it the index keeps lookups O(1).
constexpr std::size_t kIndexThreshold = 16;

}  // namespace

// ---- JsonMembers ----

JsonMembers::JsonMembers() = default;
JsonMembers::~JsonMembers() = default;

// The index cannot be copied through its unique_ptr, so it is rebuilt from the copied list, and
// only if the source had one.
JsonMembers::JsonMembers(const JsonMembers& other) : list_(other.list_) {
  if (other.index_) IndexFrom(0);
}

// The index stores positions, not pointers, so it stays valid when it moves along with the list.
JsonMembers::JsonMembers(JsonMembers&& other) noexcept = default;

JsonMembers& JsonMembers::operator=(const JsonMembers& other) {
  if (this != &other) {
    // The copy is complete before the old list goes, so a failed allocation leaves this object
    // unchanged, and `other` may even lie inside one of its own members.
    JsonMembers copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JsonMembers& JsonMembers::operator=(JsonMembers&& other) noexcept = default;

// Out of line: JsonMember is incomplete where the class is declared.
std::size_t JsonMembers::Size() const { return list_.size(); }
const JsonMember& JsonMembers::At(std::size_t position) const { return list_[position]; }
// A stored name must not be changed through this reference: the index keeps its own copy of the
// name and would no longer match.
JsonMember& JsonMembers::At(std::size_t position) { return list_[position]; }

const JsonValue* JsonMembers::Find(std::u16string_view name) const {
  if (index_) {
    auto found = index_->find(std::u16string(name));
    return found == index_->end() ? nullptr : &list_[found->second].value;
  }
  for (const JsonMember& member : list_) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

JsonValue* JsonMembers::Find(std::u16string_view name) {
  return const_cast<JsonValue*>(std::as_const(*this).Find(name));
}

// The reference returned lasts until the next member is appended, as the list may then move its
// storage.
JsonValue& JsonMembers::Slot(std::u16string_view name) {
  if (JsonValue* existing = Find(name)) return *existing;
  list_.push_back(JsonMember{std::u16string(name), JsonValue()});
  // An existing index gets just the new entry. Without one, the 17th member triggers building it
  // for the whole list; up to 16 members Find scans.
  if (index_) {
    index_->emplace(list_.back().name, list_.size() - 1);
  } else if (list_.size() > kIndexThreshold) {
    IndexFrom(0);
  }
  return list_.back().value;
}

void JsonMembers::IndexFrom(std::size_t first) {
  if (!index_) index_ = std::make_unique<std::unordered_map<std::u16string, std::size_t>>();
  // Positions stay right because members are appended and never removed or reordered by this
  // class.
  for (std::size_t i = first; i < list_.size(); ++i) index_->emplace(list_[i].name, i);
}

// ---- JsonValue ----

JsonValue JsonValue::MakeNull() {
  JsonValue value;
  value.data_.emplace<NullTag>();
  return value;
}

JsonValue JsonValue::MakeBoolean(bool flag) {
  JsonValue value;
  value.data_.emplace<bool>(flag);
  return value;
}

JsonValue JsonValue::MakeNumber(double number) {
  JsonValue value;
  value.data_.emplace<double>(number);
  return value;
}

JsonValue JsonValue::MakeString(std::u16string text) {
  JsonValue value;
  value.data_.emplace<std::u16string>(std::move(text));
  return value;
}

JsonValue JsonValue::MakeObject() {
  JsonValue value;
  value.data_.emplace<JsonMembers>();
  return value;
}

JsonValue JsonValue::MakeArray() {
  JsonValue value;
  value.data_.emplace<JsonArray>();
  return value;
}

// The numbers are the positions of the alternatives in data_, so both must change together.
// JsonKind lists Object before Array while data_ has them the other way round, which rules out a
// plain cast.
JsonKind JsonValue::Kind() const {
  switch (data_.index()) {
    case 1:
      return JsonKind::Null;
    case 2:
      return JsonKind::Boolean;
    case 3:
      return JsonKind::Number;
    case 4:
      return JsonKind::String;
    case 5:
      return JsonKind::Array;
    case 6:
      return JsonKind::Object;
    default:
      return JsonKind::Nothing;
  }
}

bool JsonValue::IsNullish() const {
  JsonKind kind = Kind();
  return kind == JsonKind::Nothing || kind == JsonKind::Null;
}

bool JsonValue::Boolean() const {
  const bool* flag = std::get_if<bool>(&data_);
  return flag != nullptr && *flag;
}

double JsonValue::Number() const {
  const double* number = std::get_if<double>(&data_);
  return number != nullptr ? *number : 0.0;
}

const std::u16string& JsonValue::Text() const {
  // A static string, so the reference handed out for a value of another kind stays valid.
  static const std::u16string kEmpty;
  const std::u16string* text = std::get_if<std::u16string>(&data_);
  return text != nullptr ? *text : kEmpty;
}

const JsonMembers* JsonValue::Members() const { return std::get_if<JsonMembers>(&data_); }
JsonMembers* JsonValue::Members() { return std::get_if<JsonMembers>(&data_); }
const JsonArray* JsonValue::Elements() const { return std::get_if<JsonArray>(&data_); }
JsonArray* JsonValue::Elements() { return std::get_if<JsonArray>(&data_); }

// An empty container counts as one level. For {"a":[1,[]]} the inner array gives 1, the outer one
// 2 and the object 3. The recursion goes as deep as the tree, which is why kMaxJsonDepth matters
// here.
int JsonValue::Depth() const {
  int deepest = 0;
  if (const JsonArray* elements = Elements()) {
    for (const JsonValue& element : *elements) deepest = std::max(deepest, element.Depth());
    return deepest + 1;
  }
  if (const JsonMembers* members = Members()) {
    for (std::size_t i = 0; i < members->Size(); ++i) {
      deepest = std::max(deepest, members->At(i).value.Depth());
    }
    return deepest + 1;
  }
  return 0;
}

}  // namespace qitong::core
