// Number texts of the JSON document: "%.13g", JavaScript number text, numeric strings.
#include "core/json_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace qitong::core {
namespace {

TEST(JsonNumber, Number13gMatchesTheCFormat) {
  // The test runs in the C locale, so printf itself is the reference.
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // The fixed seed gives the same values on each run, so a mismatch can be reproduced.
  std::mt19937_64 random(20240101);
  std::vector<double> values = {
      0.0,  -0.0, 1.0,       0.5,       12345678901234.0, 1234567890123.0, 1e-5, 1e-4,
      1e13, 1e12, 0.1 + 0.2, -2.5e-300, 1.7e308,          5e-324,          99.5, 9999999999999.5};
  for (int i = 0; i < 2000; ++i) {
    // Random bit patterns spread over the whole exponent range, mostly very large or very small
    // numbers. Infinities and NaN are left out of the comparison.
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
    // These are numbers of everyday size with up to 14 decimal places, such as 12345678 / 10^3 =
    // 12345.678, which the random bits would rarely give.
    values.push_back(static_cast<double>(random() % 100000000) / std::pow(10.0, i % 15));
  }
  for (double value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.13g", value);
    EXPECT_EQ(Number13gText(value), expected);
  }
}

TEST(JsonNumber, JsNumberTextFollowsNumberToString) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain digits are used from 1e-6 up to but not including 1e21, and an exponent outside that
  // range, hence the pairs on either side of each limit. The digits are the fewest that read back
  // to the same double, and negative zero loses its sign.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsNumberText(c.value), c.text) << c.text;
}

TEST(JsonNumber, DecimalToDoubleSaturatesLikeJavaScript) {
  EXPECT_EQ(DecimalToDouble("1e400"), std::numeric_limits<double>::infinity());
  // The digits and the exponent count together: this is -1e309, beyond the largest double of about
  // 1.8e308.
  EXPECT_EQ(DecimalToDouble("-0.001e312"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(DecimalToDouble("1e-400"), 0.0);
  // Negative zero compares equal to 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(DecimalToDouble("-1e-400")));
  EXPECT_EQ(DecimalToDouble("0.000001e-320"), 0.0);
  // This is 1e-325, less than half the smallest double, so it rounds to zero although the digits
  // alone are large.
  EXPECT_EQ(DecimalToDouble("100000e-330"), 0.0);
  // Zero stays zero whatever the exponent. This exponent and those in the next two checks don't
  // fit in 64 bits, so they must saturate rather than wrap round.
  EXPECT_EQ(DecimalToDouble("0e99999999999999999999"), 0.0);
  EXPECT_EQ(DecimalToDouble("1e99999999999999999999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(DecimalToDouble("1e-99999999999999999999"), 0.0);
  // Just over half of the smallest double, so it rounds up to that double and not down to zero.
  EXPECT_EQ(DecimalToDouble("2.4703282292062328e-324"), 5e-324);
}

TEST(JsonNumber, ParseNumericTextAcceptsDecimalNumbersOnly) {
  struct Case {
    const char16_t* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {u"12", true, 12},     {u" -1.5e3 ", true, -1500},
      {u"+7", true, 7},      {u".5", true, 0.5},
      {u"5.", true, 5},      {u"1E2", true, 100},
      {u"\t3\r\n", true, 3}, {u"", false, 0},
      {u"  ", false, 0},     {u"12abc", false, 0},
      {u"0x10", false, 0},   {u"Infinity", false, 0},
      {u"nan", false, 0},    {u"1e", false, 0},
      {u"--1", false, 0},    {u"1 2", false, 0},
      {u".", false, 0},      {u"1,5", false, 0},
  };
  for (const Case& c : cases) {
    // -99 is the result of no case, so finding it afterwards proves that a refused text leaves the
    // caller's value untouched.
    double value = -99;
    EXPECT_EQ(ParseNumericText(c.text, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -99);
  }
}

}  // namespace
}  // namespace qitong::core
