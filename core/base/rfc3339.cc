/*
 * Converts between system-clock instants and RFC 3339 UTC text. Formatting splits the instant into
 * whole days, time of day and leftover nanoseconds. Parsing reads fixed-position fields with
 * Digits and checks their ranges. It then reads an optional fraction and a zone suffix, and
 * subtracts the offset to reach UTC.
 */
#include "base/rfc3339.h"

#include <fmt/format.h>

#include <cstdint>

namespace zelnora {
namespace {

using std::chrono::nanoseconds;

// Reads `count` decimal digits at `position`; nothing when any is missing.
std::optional<int> Digits(std::string_view text, std::size_t position, std::size_t count) {
  // Checking the range first means that, once a read succeeds, callers may index any byte before
  // position + count.
  if (position + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = position; i < position + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string FormatRfc3339(UtcTime time) {
  const auto since_epoch = std::chrono::duration_cast<nanoseconds>(time.time_since_epoch());
  // Flooring rather than truncating keeps the time of day non-negative before the epoch, so one
  // nanosecond before it formats as 23:59:59.999999999 of the previous day.
  const auto day = std::chrono::floor<std::chrono::days>(since_epoch);
  const std::chrono::year_month_day date{std::chrono::sys_days{day}};
  const std::chrono::hh_mm_ss clock{std::chrono::floor<std::chrono::seconds>(since_epoch - day)};
  const std::int64_t nanos = (since_epoch - std::chrono::floor<std::chrono::seconds>(since_epoch)).count();
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  // The fraction uses the fewest exact digits out of 3, 6 or 9. For example, 120'000 ns gives
  // ".000120", 1'500 ns gives ".000001500", and zero gives no fraction.
  if (nanos % 1'000'000 == 0) {
    if (nanos != 0) text += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    text += fmt::format(".{:06}", nanos / 1'000);
  } else {
    text += fmt::format(".{:09}", nanos);
  }
  text.push_back('Z');
  return text;
}

std::optional<UtcTime> ParseRfc3339(std::string_view text) {
  const auto year = Digits(text, 0, 4);
  const auto month = Digits(text, 5, 2);
  const auto day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2);
  const auto minute = Digits(text, 14, 2);
  const auto second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  // The date.ok() check below rejects impossible days, such as 31 in a 30-day month or 29 February
  // outside a leap year.
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // A leap second (60) is accepted by RFC 3339 but not representable; it
  // is refused like any other out-of-range field.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::size_t position = 19;
  std::int64_t nanos = 0;
  if (position < text.size() && text[position] == '.') {
    ++position;
    std::size_t digits = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
      // Digits beyond the ninth are below the clock's resolution.
      if (digits < 9) nanos = nanos * 10 + (text[position] - '0');
      ++digits;
      ++position;
    }
    if (digits == 0) return std::nullopt;
    // Short fractions are scaled to nanoseconds. For ".5", nanos is 5 after one digit, and eight
    // multiplications by 10 give 500'000'000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }

  std::chrono::minutes offset{0};
  // A zone designator is mandatory, so text that ends after the seconds or the fraction is
  // refused.
  if (position == text.size()) return std::nullopt;
  if (text[position] == 'Z' || text[position] == 'z') {
    ++position;
  } else if (text[position] == '+' || text[position] == '-') {
    const auto offset_hours = Digits(text, position + 1, 2);
    // Reading two digits at position + 4 also proves the text reaches position + 6, so the colon
    // check at position + 3 stays in range.
    const auto offset_minutes = Digits(text, position + 4, 2);
    if (!offset_hours || !offset_minutes || text[position + 3] != ':' || *offset_hours > 23 || *offset_minutes > 59) {
      return std::nullopt;
    }
    offset = std::chrono::hours{*offset_hours} + std::chrono::minutes{*offset_minutes};
    if (text[position] == '-') offset = -offset;
    position += 6;
  } else {
    return std::nullopt;
  }
  if (position != text.size()) return std::nullopt;

  const auto local = std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
                     std::chrono::seconds{*second} + nanoseconds{nanos};
  // The offset is how far local time runs ahead of UTC, so it is subtracted: 12:00+03:00 becomes
  // 09:00Z. time_point_cast truncates toward zero when the clock's tick is coarser than a
  // nanosecond.
  return std::chrono::time_point_cast<UtcTime::duration>(local - offset);
}

}  // namespace zelnora
