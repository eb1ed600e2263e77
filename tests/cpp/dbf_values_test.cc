/*
 * Table-driven checks of the value parsers that turn a field's raw bytes into a typed value:
 * integers, floats, dates as days since 1970-01-01, logicals, and text decoded to UTF-8. Each
 * parser returns an empty optional for blank or malformed input instead of a default, so a null
 * cell stays distinct from zero or false. Surrounding white space is accepted, but anything else
 * outside the value's syntax makes the value absent. The float parser is also checked bit for bit
 * against std::from_chars on random decimals.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <random>
#include <limits>
#include <optional>
#include <string>

#include "codecs/dbf/text.h"
#include "codecs/dbf/values.h"

namespace zelnora::dbf {
namespace {

TEST(DbfValues, Integers) {
  const struct {
    std::string raw;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"  42", 42},
      {"-17 ", -17},
      {"+0005", 5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},   // one past the maximum
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"     ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1.0", std::nullopt},
      {"1 2", std::nullopt},
      {"****", std::nullopt},
      {"1e3", std::nullopt},
      {"\xe3\x80\x80" "12\t", 12},             // U+3000 ideographic space is white space
      {"\xa0" "12", std::nullopt},             // not UTF-8
  };
  // Values that would overflow int64 are absent rather than wrapped. Unicode white space counts
  // only when the bytes are valid UTF-8, so a lone 0xA0 is not trimmed.
  for (const auto& c : cases) EXPECT_EQ(ParseDbfInteger(c.raw), c.expected) << '"' << c.raw << '"';
}

TEST(DbfValues, Floats) {
  const struct {
    std::string raw;
    std::optional<double> expected;
  } cases[] = {
      {"  3.25", 3.25},
      {"-0.5", -0.5},
      {"+2", 2.0},
      {"1.", 1.0},
      {".5", 0.5},
      {"1.5e3", 1500.0},
      {"2E-2", 0.02},
      {"0.1", 0.1},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1e-999", 0.0},
      {"0e99999999999", 0.0},
      // No table states an infinite or undefined amount: values that are
      // not finite numbers are absent, never infinity or NaN.
      {"-infinity", std::nullopt},
      {"INF", std::nullopt},
      {" NaN ", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"-1e999", std::nullopt},
      {"1.8e308", std::nullopt},
      {"1,5", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1.2.3", std::nullopt},
      {"--1", std::nullopt},
      {"", std::nullopt},
      {"***.**", std::nullopt},
  };
  // Underflow gives 0 ("1e-999", or any exponent when all digits are zero), while overflow past
  // the largest double gives an absent value.
  for (const auto& c : cases) EXPECT_EQ(ParseDbfFloat(c.raw), c.expected) << '"' << c.raw << '"';
}

TEST(DbfValues, FloatsMatchTheStandardConversionBitForBit) {
  // Random decimals of every length, point position and exponent, against
  // the library's correctly rounded conversion.
  std::mt19937_64 random(7);
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    text.clear();
    const auto digits = 1 + random() % 22;
    // point ranges over 0 to digits; when it equals digits no point is written because the loop
    // ends first, so the text never ends in '.'.
    const auto point = random() % (digits + 1);
    for (std::uint64_t d = 0; d < digits; ++d) {
      // Half the time the point goes before digit number `point`; with 3 digits and point 0 this
      // gives text such as ".47".
      if (d == point && random() % 2) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    // A quarter of the strings get an exponent from -40 to 39.
    if (random() % 4 == 0) text += fmt::format("e{}", static_cast<int>(random() % 80) - 40);
    double expected = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(error, std::errc()) << text;
    const auto parsed = ParseDbfFloat(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    // Bit patterns are compared, so even a one-ulp difference fails.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

TEST(DbfValues, Dates) {
  const struct {
    std::string raw;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"19700101", 0},
      {"19691231", -1},
      {"20240229", 19782},
      {"20230229", std::nullopt},
      {"20000229", 11016},
      {"19000229", std::nullopt},
      {"00000000", std::nullopt},
      {"20221301", std::nullopt},
      {"20220231", std::nullopt},
      {"20220100", std::nullopt},
      {" 20220115 ", 19007},
      {"2022011", std::nullopt},
      {"2022-1-1", std::nullopt},
      {"        ", std::nullopt},
      {"00010101", -719162},
  };
  // 20000229 is valid because 2000 is divisible by 400, while 19000229 is not because 1900 is
  // divisible by 100 but not by 400. 00010101 gives -719162, the number of days from year 1 up to
  // 1970.
  for (const auto& c : cases) EXPECT_EQ(ParseDbfDate(c.raw), c.expected) << '"' << c.raw << '"';
}

TEST(DbfValues, Logicals) {
  const struct {
    std::string raw;
    std::optional<bool> expected;
  } cases[] = {
      {"T", true}, {"y", true}, {"  Y", true}, {"f", false}, {"N", false}, {" ", std::nullopt},
      {"", std::nullopt}, {"S", std::nullopt}, {"?", std::nullopt}, {"\tT", std::nullopt},
  };
  // Case is ignored and leading spaces are skipped, but a tab is not skipped, and letters other
  // than T, Y, F and N give an absent value.
  for (const auto& c : cases) EXPECT_EQ(ParseDbfLogical(c.raw), c.expected) << '"' << c.raw << '"';
}

TEST(DbfText, KeepsUtf8AndReadsAnythingElseAsLatin1) {
  const struct {
    std::string raw;
    TrimmedSides sides;
    std::string expected;
  } cases[] = {
      {"  AB  ", TrimmedSides::kEnd, "  AB"},
      {"  AB  ", TrimmedSides::kBoth, "AB"},
      {"ORIENTA\xc3\x87\xc3\x83O ", TrimmedSides::kEnd, "ORIENTA\xc3\x87\xc3\x83O"},    // UTF-8 kept
      {"ORIENTA\xc7\xc3O   ", TrimmedSides::kEnd, "ORIENTA\xc3\x87\xc3\x83O"},           // Latin-1 read
      {"\xe9", TrimmedSides::kEnd, "\xc3\xa9"},
      {"SUI\x80" "A", TrimmedSides::kEnd, "SUI\xc2\x80" "A"},                           // code page 850 Ç
      {"AB\xc2\xa0", TrimmedSides::kEnd, "AB"},                                          // UTF-8 no-break space
      {"PAR\xa0  ", TrimmedSides::kEnd, "PAR\xc2\xa0"},   // code page 850 á stays
      {"\xed\xa0\x80", TrimmedSides::kEnd, "\xc3\xad\xc2\xa0\xc2\x80"},                 // a surrogate is not UTF-8
      {"\xc0\xaf", TrimmedSides::kEnd, "\xc3\x80\xc2\xaf"},                              // overlong form
      {"\xf4\x90\x80\x80", TrimmedSides::kEnd, "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},     // beyond U+10FFFF
      {"\xf0\x9f\x98\x80", TrimmedSides::kEnd, "\xf0\x9f\x98\x80"},
      {"   ", TrimmedSides::kEnd, ""},
  };
  // One scratch buffer is reused for every case, as when many values are decoded in a row.
  std::string scratch;
  for (const auto& c : cases) {
    // Valid UTF-8 is kept. Any invalid sequence (a surrogate, an overlong form, or a code point
    // above U+10FFFF) makes every byte read as Latin-1. A no-break space is trimmed only in its
    // UTF-8 form.
    EXPECT_EQ(DecodeDbfText(c.raw, c.sides, scratch), c.expected) << '"' << c.raw << '"';
  }
}

}  // namespace
}  // namespace zelnora::dbf
