#include "codecs/dbf/values.h"

#include <charconv>
#include <system_error>

#include "codecs/dbf/text.h"
#include "base/ascii.h"
#include "base/unicode_text.h"

namespace zelnora::dbf {
namespace {

// The text of a numeric or date value: valid UTF-8 trimmed of Unicode white
// space at both ends; absent for any other bytes. Values are almost always
// ASCII, which is settled without decoding.
std::optional<std::string_view> ValueText(std::string_view raw) noexcept {
  const std::string_view inner = TrimAsciiWhiteSpace(raw, TrimmedSides::kBoth);
  if (IsAscii(inner)) return inner;
  if (!IsValidUtf8(inner)) return std::nullopt;
  return TrimUnicodeWhiteSpace(inner);
}

// The shape of a decimal number: digits with at most one point and at least
// one digit, then an optional exponent with at least one digit.
struct Decimal {
  bool all_zero;
  // Decimal exponent of the first significant digit: settles results that
  // lie beyond the double range.
  long long magnitude;
  // The significant digits as an integer and the power of ten that scales
  // them, when they fit in 19 digits.
  std::uint64_t mantissa;
  int significant_digits;
  long long scale;
};

std::optional<Decimal> ScanDecimal(std::string_view text) noexcept {
  std::size_t i = 0;
  std::size_t digits = 0;
  Decimal decimal{true, 0, 0, 0, 0};
  long long integer_digits = 0;  // significant digits before the point
  long long leading_fraction_zeros = 0;
  long long fraction_digits = 0;  // fraction digits the mantissa is scaled by
  auto take_digit = [&](char c, bool in_fraction) {
    if (c != '0') decimal.all_zero = false;
    if (decimal.all_zero) {
      if (in_fraction) {
        ++leading_fraction_zeros;
        ++fraction_digits;
      }
      return;
    }
    if (!in_fraction) ++integer_digits;
    if (decimal.significant_digits < 19) {
      decimal.mantissa = decimal.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (in_fraction) ++fraction_digits;
    } else if (!in_fraction) {
      ++decimal.scale;  // an integer digit beyond the mantissa still counts
    }
    ++decimal.significant_digits;
  };
  for (; i < text.size() && IsAsciiDigit(text[i]); ++i, ++digits) take_digit(text[i], false);
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsAsciiDigit(text[i]); ++i, ++digits) take_digit(text[i], true);
  }
  if (digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t exponent_start = i;
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == exponent_start) return std::nullopt;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  decimal.magnitude = integer_digits > 0 ? integer_digits + exponent : exponent - leading_fraction_zeros;
  decimal.scale += exponent - fraction_digits;
  return decimal;
}

// Exactly the correctly rounded double when the digits and the power of ten
// are both exact doubles: one rounding step, that of the multiplication or
// division (the classic fast path of decimal conversion).
std::optional<double> FastPathValue(const Decimal& decimal) noexcept {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (decimal.significant_digits > 19 || decimal.mantissa > (std::uint64_t{1} << 53)) return std::nullopt;
  if (decimal.scale < -22 || decimal.scale > 22) return std::nullopt;
  const auto mantissa = static_cast<double>(decimal.mantissa);
  return decimal.scale < 0 ? mantissa / kPowersOfTen[-decimal.scale] : mantissa * kPowersOfTen[decimal.scale];
}

}  // namespace

std::optional<std::int64_t> ParseDbfInteger(std::string_view raw) noexcept {
  const auto text = ValueText(raw);
  if (!text || text->empty()) return std::nullopt;
  std::size_t i = 0;
  const bool negative = (*text)[0] == '-';
  if ((*text)[0] == '+' || negative) ++i;
  if (i == text->size()) return std::nullopt;
  // Accumulate the magnitude unsigned so that the most negative value fits.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (!IsAsciiDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

std::optional<double> ParseDbfFloat(std::string_view raw) noexcept {
  auto text = ValueText(raw);
  if (!text || text->empty()) return std::nullopt;
  std::string_view body = *text;
  const bool negative = body[0] == '-';
  if (body[0] == '+' || negative) body.remove_prefix(1);
  const double sign = negative ? -1.0 : 1.0;
  // The words inf, infinity and nan have no digits, so they do not scan.
  const auto decimal = ScanDecimal(body);
  if (!decimal) return std::nullopt;
  if (decimal->all_zero) return sign * 0.0;
  if (const auto fast = FastPathValue(*decimal)) return sign * *fast;
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Below the smallest double the nearest value is zero; beyond the
    // largest there is no finite value to give.
    if (decimal->magnitude > 0) return std::nullopt;
    return sign * 0.0;
  }
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return sign * value;
}

std::int32_t DaysSinceEpoch(int year, unsigned month, unsigned day) noexcept {
  // Days from civil: counts in 400-year eras starting on 1 March.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(y - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int>(day_of_era) - 719468;
}

std::optional<std::int32_t> CheckedDaysSinceEpoch(int year, unsigned month, unsigned day) noexcept {
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  static constexpr unsigned kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const unsigned month_days = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > month_days) return std::nullopt;
  return DaysSinceEpoch(year, month, day);
}

std::optional<std::int32_t> ParseDbfDate(std::string_view raw) noexcept {
  const auto text = ValueText(raw);
  if (!text || text->size() != 8) return std::nullopt;
  int digits[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (!IsAsciiDigit((*text)[i])) return std::nullopt;
    digits[i] = (*text)[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const auto month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const auto day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  return CheckedDaysSinceEpoch(year, month, day);
}

std::optional<bool> ParseDbfLogical(std::string_view raw) noexcept {
  for (const char c : raw) {
    switch (c) {
      case ' ':
        continue;
      case 'T':
      case 't':
      case 'Y':
      case 'y':
        return true;
      case 'F':
      case 'f':
      case 'N':
      case 'n':
        return false;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace zelnora::dbf
