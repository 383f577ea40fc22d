// Number texts of the JSON document: JavaScript's Number-to-string, C's "%.13g", numeric strings.
#pragma once

#include <string>
#include <string_view>

namespace qitong::core {

// `number` as JavaScript's Number::toString writes it: the shortest digits that read back as the
// same double; plain notation from 1e-6 up to below 1e21, exponent form ("1e+21", "1.5e-7")
// outside; "-0" as "0"; "NaN", "Infinity", "-Infinity" for the non-finite values.
std::string JsNumberText(double number);

// `number` as the C format "%.13g" writes it (C locale): at most 13 significant digits, no
// trailing zeros, exponent form for exponents below -4 or from 13 up ("1.234567890123e+13").
std::string Number13gText(double number);

// The double nearest to the decimal number `token`, as JavaScript reads it: too large gives an
// infinity, too small a zero of the same sign. `token` must be well formed: an optional "-",
// digits with an optional "." (at least one digit), an optional exponent ("e" or "E", an
// optional sign, digits).
double DecimalToDouble(std::string_view token);

// A numeric string's value, as a host converts a script string to a double: optional blanks,
// an optional sign, decimal digits with an optional point and an optional exponent, optional
// blanks. Returns false (and leaves `out` alone) for anything else, the empty text included.
bool ParseNumericText(std::u16string_view text, double& out);

}  // namespace qitong::core
