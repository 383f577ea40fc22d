// Member paths of the JSON document: parsing JavaScript-style member expressions and walking them.
#include "core/json_path.h"

#include "core/js_literal.h"

namespace qitong::core {

namespace {

// Turns a path text into steps and walks a tree with them, to read a value or to find the place to
// write one. ParseJsonPath runs a PathReader over the text, and dotted names, digits and quoted
// literals alike go through NameStep, which keeps a name and its array index side by side. The
// walk then lets the container choose: an object is searched by name, an array by index.
// AssignmentTarget uses LookUpPath for the steps before the last and changes the tree at the last
// one alone.
constexpr std::int64_t kMaxArrayIndex = 4294967294;  // JavaScript's largest array index

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }
bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Units from 0x80 up are accepted without a table, surrogate halves included, so names in Chinese
// need no quotes.
bool IsNameStart(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || unit == u'_' ||
         unit == u'$' || unit >= 0x80;
}

bool IsNamePart(char16_t unit) { return IsNameStart(unit) || IsDigit(unit); }

// Ten digits is the length of the largest index, so longer names are refused before the sum, which
// stays far inside 64 bits. "4294967295" passes the length test and is turned down by the last
// comparison; "07" is a plain property name.
std::int64_t ArrayIndexOf(std::u16string_view name) {
  if (name.empty() || name.size() > 10) return -1;
  if (name.size() > 1 && name.front() == u'0') return -1;
  std::int64_t value = 0;
  for (char16_t unit : name) {
    if (!IsDigit(unit)) return -1;
    value = value * 10 + (unit - u'0');
  }
  return value <= kMaxArrayIndex ? value : -1;
}

JsonPathStep NameStep(std::u16string name) {
  JsonPathStep step;
  // The index must be read before the name is moved away on the next line.
  step.arrayIndex = ArrayIndexOf(name);
  step.name = std::move(name);
  return step;
}

class PathReader {
 public:
  explicit PathReader(std::u16string_view path) : path_(path) {}

  bool Read(std::vector<JsonPathStep>& steps) {
    steps.clear();
    SkipBlanks();
    if (AtEnd()) return true;
    // The first name has no dot before it, so a path may start with a name or a bracket, but ".a"
    // fails. "a[0].b" gives the steps a, 0 and b.
    if (path_[pos_] != u'[') {
      if (!ReadName(steps)) return false;
    }
    while (true) {
      SkipBlanks();
      if (AtEnd()) return true;
      char16_t unit = path_[pos_];
      if (unit == u'.') {
        ++pos_;
        SkipBlanks();
        if (!ReadName(steps)) return false;
      } else if (unit == u'[') {
        ++pos_;
        SkipBlanks();
        if (!ReadBracket(steps)) return false;
      } else {
        return false;
      }
    }
  }

 private:
  bool AtEnd() const { return pos_ >= path_.size(); }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(path_[pos_])) ++pos_;
  }

  bool ReadName(std::vector<JsonPathStep>& steps) {
    // A dotted name cannot start with a digit or be missing, so "a.0" and "a." both fail here.
    if (AtEnd() || !IsNameStart(path_[pos_])) return false;
    std::size_t start = pos_;
    while (!AtEnd() && IsNamePart(path_[pos_])) ++pos_;
    steps.push_back(NameStep(std::u16string(path_.substr(start, pos_ - start))));
    return true;
  }

  // After "[" and blanks: digits or a quoted literal, blanks, "]".
  bool ReadBracket(std::vector<JsonPathStep>& steps) {
    if (AtEnd()) return false;
    char16_t unit = path_[pos_];
    if (IsDigit(unit)) {
      std::size_t start = pos_;
      while (!AtEnd() && IsDigit(path_[pos_])) ++pos_;
      std::u16string_view digits = path_.substr(start, pos_ - start);
      // A leading zero would be an octal literal to a script engine; 15 digits stay exact.
      if ((digits.size() > 1 && digits.front() == u'0') || digits.size() > 15) return false;
      // The digits stay a name: "[4294967295]" is accepted, yet its arrayIndex is -1, so it can
      // match an object member but no array element.
      steps.push_back(NameStep(std::u16string(digits)));
    } else if (unit == u'\'' || unit == u'"') {
      std::u16string name;
      if (!ReadLiteral(unit, name)) return false;
      steps.push_back(NameStep(std::move(name)));
    } else {
      return false;
    }
    SkipBlanks();
    if (AtEnd() || path_[pos_] != u']') return false;
    ++pos_;
    return true;
  }

  // At the opening `quote`: finds the closing quote (a backslash escapes the unit after it) and
  // decodes the body with the single-quoted literal rules. In a double-quoted body an apostrophe
  // is an ordinary character, so it is handed over escaped.
  bool ReadLiteral(char16_t quote, std::u16string& out) {
    ++pos_;
    std::u16string body;
    while (true) {
      if (AtEnd()) return false;
      char16_t unit = path_[pos_++];
      if (unit == quote) break;
      if (unit == u'\\') {
        if (AtEnd()) return false;
        // The escape pair is copied whole, so an escaped quote does not end the literal.
        body.push_back(unit);
        body.push_back(path_[pos_++]);
        continue;
      }
      // Reached with a double quote as delimiter only, since otherwise the apostrophe would have
      // ended the loop. "it's" is passed on as it\'s.
      if (unit == u'\'') body.push_back(u'\\');
      body.push_back(unit);
    }
    bool ok = false;
    out = DecodeJsStringLiteral(body, ok);
    return ok;
  }

  std::u16string_view path_;
  std::size_t pos_ = 0;
};

}  // namespace

JsonPathStep IndexStep(std::int64_t index) {
  std::string digits = std::to_string(index);
  return NameStep(std::u16string(digits.begin(), digits.end()));
}

bool ParseJsonPath(std::u16string_view path, std::vector<JsonPathStep>& steps) {
  return PathReader(path).Read(steps);
}

JsonLookup LookUpPath(const JsonValue& root, std::span<const JsonPathStep> steps) {
  JsonLookup result;
  const JsonValue* current = &root;
  for (const JsonPathStep& step : steps) {
    // Tested before a step is taken, so a last step that finds nothing is no failure. On an empty
    // object "a" gives a null value, while "a.b" fails at b.
    if (current == nullptr || current->IsNullish()) {
      result.failed = true;
      return result;
    }
    if (const JsonMembers* members = current->Members()) {
      current = members->Find(step.name);
    } else if (const JsonArray* elements = current->Elements()) {
      bool inRange =
          step.arrayIndex >= 0 && static_cast<std::uint64_t>(step.arrayIndex) < elements->size();
      current = inRange ? &(*elements)[static_cast<std::size_t>(step.arrayIndex)] : nullptr;
    } else {
      current = nullptr;  // strings, numbers and booleans have no members here
    }
  }
  // An array gap or a member holding Nothing is reported just like a missing one.
  if (current != nullptr && !current->IsNothing()) result.value = current;
  return result;
}

JsonValue* AssignmentTarget(JsonValue& root, std::span<const JsonPathStep> steps) {
  if (steps.empty()) return &root;
  JsonLookup parent = LookUpPath(root, steps.first(steps.size() - 1));
  if (parent.failed || parent.value == nullptr) return nullptr;
  // The tree is only reachable through `root`, which the caller holds mutably.
  JsonValue* container = const_cast<JsonValue*>(parent.value);
  const JsonPathStep& last = steps.back();
  if (JsonMembers* members = container->Members()) return &members->Slot(last.name);
  JsonArray* elements = container->Elements();
  if (elements == nullptr || last.arrayIndex < 0) return nullptr;
  auto index = static_cast<std::size_t>(last.arrayIndex);
  if (index >= elements->size()) {
    // The difference is the number of gap elements. With 3 elements, index 1048579 leaves 1048576
    // gaps and is allowed; 1048580 is refused.
    if (last.arrayIndex - static_cast<std::int64_t>(elements->size()) > kMaxJsonArrayGrowth) {
      return nullptr;
    }
    // Growing may move the elements, so pointers taken into this array earlier must not be used
    // afterwards.
    elements->resize(index + 1);
  }
  return &(*elements)[index];
}

}  // namespace qitong::core
