#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zelnora::csap {

/// Number of groups of the Brazilian list of primary-care-sensitive
/// conditions (Portaria MS/SAS nº 221/2008).
inline constexpr std::uint8_t kGroupCount = 19;

/// Marks a code that belongs to no group in the column operations, which
/// keep the group of each row in one byte.
inline constexpr std::uint8_t kNoGroup = 0;

/// The CSAP group (1 to 19) of a CID-10 diagnosis code, or kNoGroup.
///
/// Only ASCII letters and digits of the text count, upper-cased; every other
/// byte (dots, hyphens, spaces, any non-ASCII character) is skipped, and a
/// code of fewer than 3 or more than 8 such characters is in no group. The
/// code need not be a valid CID-10 code. Allocation-free; runs once per row
/// of the column operations.
std::uint8_t ClassifyGroup(std::string_view cid) noexcept;

/// The group of `cid`, absent when it belongs to none.
inline std::optional<std::uint8_t> Classify(std::string_view cid) noexcept {
  const std::uint8_t group = ClassifyGroup(cid);
  if (group == kNoGroup) return std::nullopt;
  return group;
}

/// The Portuguese name of a group 1 to 19; empty for any other number.
std::string_view GroupName(std::uint8_t group) noexcept;

}  // namespace zelnora::csap
