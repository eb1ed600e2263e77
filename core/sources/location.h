#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sources/fetch_request.h"

// Where a source's file lives, written as data: a scheme, a host and a path
// whose `{}` slots are filled, left to right, with values of the request.
// A slot may carry a format spec ("{:02}" for a zero-padded number).
namespace zelnora::sources {

inline constexpr std::string_view kFtp = "ftp";
inline constexpr std::string_view kHttps = "https";
inline constexpr std::string_view kHttp = "http";

enum class LetterCase : std::uint8_t { kAsGiven, kUpper, kLower };

/// One value of the request that a location names.
struct RequestValue {
  enum class Kind : std::uint8_t {
    /// The year, a number.
    kYear,
    /// The year modulo 100, a number.
    kYearOfCentury,
    /// The month, a number; 1 (January) when the request has none.
    kMonth,
    /// The quarter of the month, a number: 1 without a month, otherwise
    /// (month - 1) / 3 + 1 with month 0 counted as 1; months past 12 are not
    /// refused, they continue the arithmetic (13 gives 5).
    kQuarter,
    /// The jurisdiction, or `fallback` when the request has none.
    kJurisdiction,
    /// The `extra_filters` value under exactly `key`, or `fallback`.
    kFilter,
    /// The code of the request's coverage when it is a country, otherwise
    /// `fallback`.
    kCoverageCountry,
  };

  Kind kind;
  /// For the texts: the full Unicode case mapping applied.
  LetterCase letter_case = LetterCase::kAsGiven;
  std::string_view key = {};
  std::string_view fallback = {};
};

inline constexpr RequestValue kYear{RequestValue::Kind::kYear};
inline constexpr RequestValue kYearOfCentury{RequestValue::Kind::kYearOfCentury};
inline constexpr RequestValue kMonth{RequestValue::Kind::kMonth};
inline constexpr RequestValue kQuarter{RequestValue::Kind::kQuarter};

consteval RequestValue Jurisdiction(std::string_view fallback, LetterCase letter_case = LetterCase::kAsGiven) {
  return {RequestValue::Kind::kJurisdiction, letter_case, {}, fallback};
}
consteval RequestValue Filter(std::string_view key, std::string_view fallback,
                              LetterCase letter_case = LetterCase::kAsGiven) {
  return {RequestValue::Kind::kFilter, letter_case, key, fallback};
}
consteval RequestValue CoverageCountry(std::string_view fallback) {
  return {RequestValue::Kind::kCoverageCountry, LetterCase::kAsGiven, {}, fallback};
}

inline constexpr std::size_t kMaxLocationValues = 5;

/// A location template.
struct Location {
  std::string_view scheme;
  std::string_view host;
  std::string_view path;
  std::array<RequestValue, kMaxLocationValues> values{};
  std::size_t value_count = 0;
};

/// The number of `{...}` slots in `path` (a doubled brace is a literal one).
consteval std::size_t SlotCount(std::string_view path) {
  std::size_t slots = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '{') continue;
    if (i + 1 < path.size() && path[i + 1] == '{') {
      ++i;
      continue;
    }
    ++slots;
  }
  return slots;
}

/// The location of `path` on `host`, its slots filled with `values`.
template <typename... Values>
consteval Location At(std::string_view scheme, std::string_view host, std::string_view path, Values... values) {
  static_assert(sizeof...(Values) <= kMaxLocationValues, "too many values for one location");
  if (SlotCount(path) != sizeof...(Values)) throw "the path's slots and its values differ in number";
  return {scheme, host, path, {values...}, sizeof...(Values)};
}

/// The path of `location` with its slots filled from `request`.
std::string FormatPath(const Location& location, const FetchRequest& request);

/// "scheme://host" and the filled path of `location`.
std::string FormatUrl(const Location& location, const FetchRequest& request);

/// The quarter `request` names, as `RequestValue::Kind::kQuarter`.
unsigned QuarterOf(const FetchRequest& request);

}  // namespace zelnora::sources
