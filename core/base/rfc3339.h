#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zelnora {

using UtcTime = std::chrono::system_clock::time_point;

/// `time` as an RFC 3339 UTC date-time ending in "Z", with the shortest
/// exact fractional second of 0, 3, 6 or 9 digits.
std::string FormatRfc3339(UtcTime time);

/// The instant written in `text` as an RFC 3339 date-time ("T" or "t",
/// 1 to 9 fractional digits, "Z", "z" or a numeric offset), or nothing when
/// `text` is not one.
std::optional<UtcTime> ParseRfc3339(std::string_view text);

}  // namespace zelnora
