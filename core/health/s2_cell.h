#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "base/error.h"

namespace zelnora::s2 {

/// zelnora's own S2 cell identifier packs, from the least significant bit:
/// j (26 bits), i (26 bits), the level (6 bits) and the cube face (3 bits).
/// It is not the Hilbert-curve position of other S2 libraries.
inline constexpr std::uint8_t kDefaultLevel = 10;
/// The finest level of the S2 hierarchy.
inline constexpr std::uint8_t kMaxLevel = 30;
/// The finest level whose cell coordinates fit the 26-bit fields.
inline constexpr std::uint8_t kMaxExactLevel = 26;

/// Identifier of the cell containing (latitude, longitude), in degrees, at
/// `level` (10 when absent). Levels above 26 and points outside
/// [-90, 90] x [-180, 180] are `Validation` errors.
Result<std::uint64_t> CellOfPoint(std::optional<std::uint8_t> level, double latitude, double longitude);

/// (latitude, longitude), in degrees, of the centre of the cell `cell_id`.
Result<std::pair<double, double>> CentreOfCell(std::uint64_t cell_id);

}  // namespace zelnora::s2
