// Member paths of the JSON document: parsing JavaScript-style member expressions and walking them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"

namespace qitong::core {

// One step of a path. As in JavaScript every step names a property by its text: "[3]" and
// "['3']" are the same step. `arrayIndex` is that name read as an array index ("0", or digits
// without a leading zero, up to 4294967294), or -1 when the name is not one.
struct JsonPathStep {
  std::u16string name;
  std::int64_t arrayIndex = -1;
};

// The step that `[index]` gives for any integer (a negative one names the property "-1", which
// no array element has).
JsonPathStep IndexStep(std::int64_t index);

// Reads `path` into `steps`: an optional first member name, then any number of ".name",
// "[digits]" and "['literal']" / "[\"literal\"]" steps, with optional spaces and tabs between
// tokens. The empty path gives no steps (the root). False for anything else: then `steps` is
// unspecified.
bool ParseJsonPath(std::u16string_view path, std::vector<JsonPathStep>& steps);

// Result of walking a path for reading.
struct JsonLookup {
  bool failed = false;               // a step met nothing or null
  const JsonValue* value = nullptr;  // the value reached; nullptr for nothing
};

// Walks `steps` from `root`. A missing member or index, and any step on a string, number or
// boolean, gives nothing; a step on nothing or null fails.
JsonLookup LookUpPath(const JsonValue& root, std::span<const JsonPathStep> steps);

// The place that an assignment to `steps` writes, or nullptr when JavaScript would store nothing
// visible there: a step before the last meets something other than an object or array, or the
// last step names a non-index property of an array, or an index would grow an array by more than
// kMaxJsonArrayGrowth elements. A missing member is appended (holding Nothing) and an array
// extended (gaps hold Nothing); callers validate what they store before asking for the place.
JsonValue* AssignmentTarget(JsonValue& root, std::span<const JsonPathStep> steps);

// Largest number of gap elements one assignment may add to an array: "list[4000000000]='x'" on
// a short array would otherwise allocate gigabytes.
inline constexpr std::int64_t kMaxJsonArrayGrowth = 1 << 20;

}  // namespace qitong::core
