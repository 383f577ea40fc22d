// Number texts of the JSON document: JavaScript's Number-to-string, C's "%.13g", numeric strings.
#include "core/json_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace qitong::core {

namespace {

// The value of a well-formed decimal token that a double cannot hold: an infinity when its
// first significant digit stands at a positive power of ten, else zero (keeping the sign).
double OutOfRangeValue(std::string_view token) {
  bool negative = !token.empty() && token.front() == '-';
  std::size_t i = negative ? 1 : 0;
  bool seenNonZero = false;
  bool afterPoint = false;
  long long integerDigits = 0;         // digits from the first significant one up to the point
  long long leadingFractionZeros = 0;  // zeros after the point before the first significant one
  for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
    char c = token[i];
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (!seenNonZero && c != '0') seenNonZero = true;
    if (!afterPoint && seenNonZero) ++integerDigits;
    if (afterPoint && !seenNonZero) ++leadingFractionZeros;
  }
  long long exponent = 0;
  if (i < token.size()) {
    ++i;
    bool negativeExponent = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
      negativeExponent = token[i] == '-';
      ++i;
    }
    for (; i < token.size(); ++i) {
      if (exponent < 1'000'000'000LL) exponent = exponent * 10 + (token[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  long long firstDigitPlace = integerDigits > 0 ? integerDigits : -leadingFractionZeros;
  double magnitude =
      seenNonZero && firstDigitPlace + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

bool IsBlank(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'\f' ||
         unit == u'\r';
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

}  // namespace

std::string JsNumberText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  if (number == 0) return "0";  // also -0
  if (number < 0) return "-" + JsNumberText(-number);

  // Shortest round-trip digits in the form "d.ddde+XX"; split them into the digit string and
  // n, the position of the decimal point relative to the first digit (value = 0.digits * 10^n).
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view scientific(buffer, result.ptr - buffer);
  std::size_t ePos = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, ePos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponentText = scientific.substr(ePos + 1);
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;

  if (k <= n && n <= 21) return digits + std::string(n - k, '0');
  if (0 < n && n <= 21) return digits.substr(0, n) + "." + digits.substr(n);
  if (-6 < n && n <= 0) return "0." + std::string(-n, '0') + digits;
  std::string text = digits.substr(0, 1);
  if (k > 1) text += "." + digits.substr(1);
  text += n - 1 >= 0 ? "e+" : "e-";
  text += std::to_string(n - 1 >= 0 ? n - 1 : 1 - n);
  return text;
}

std::string Number13gText(double number) {
  // to_chars with a precision is defined as printf "%.*g" in the C locale, whatever locale the
  // process runs under (Qt sets the user's, where the decimal point may be a comma).
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
  return std::string(buffer, result.ptr);
}

double DecimalToDouble(std::string_view token) {
  double value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error == std::errc::result_out_of_range) return OutOfRangeValue(token);
  if (error != std::errc()) return 0;
  return value;
}

bool ParseNumericText(std::u16string_view text, double& out) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  std::u16string_view body = text.substr(first, last - first);

  std::string token;
  std::size_t i = 0;
  if (i < body.size() && (body[i] == u'+' || body[i] == u'-')) {
    if (body[i] == u'-') token.push_back('-');
    ++i;
  }
  std::size_t mantissaDigits = 0;
  bool seenPoint = false;
  for (; i < body.size(); ++i) {
    if (IsDigit(body[i])) {
      ++mantissaDigits;
    } else if (body[i] == u'.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
    token.push_back(static_cast<char>(body[i]));
  }
  if (mantissaDigits == 0) return false;
  if (i < body.size() && (body[i] == u'e' || body[i] == u'E')) {
    token.push_back('e');
    ++i;
    if (i < body.size() && (body[i] == u'+' || body[i] == u'-')) {
      token.push_back(static_cast<char>(body[i]));
      ++i;
    }
    std::size_t exponentDigits = 0;
    for (; i < body.size() && IsDigit(body[i]); ++i, ++exponentDigits) {
      token.push_back(static_cast<char>(body[i]));
    }
    if (exponentDigits == 0) return false;
  }
  if (i != body.size()) return false;
  out = DecimalToDouble(token);
  return true;
}

}  // namespace qitong::core
