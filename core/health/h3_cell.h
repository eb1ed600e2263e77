#pragma once

#include <cstdint>
#include <optional>

#include "base/error.h"

namespace zelnora::h3 {

/// The finest resolution of the H3 grid.
inline constexpr std::uint8_t kMaxResolution = 15;

/// The standard H3 index of the cell that contains the point (`latitude`,
/// `longitude`), in radians, at `resolution` (0 to 15). Both coordinates must
/// be finite; values beyond ±π/2 and ±π are taken as the point they denote.
std::uint64_t CellOfRadians(double latitude, double longitude, std::uint8_t resolution) noexcept;

/// H3 cell of a point given in degrees. Fails with a `Validation` error for a
/// resolution above 15 or a coordinate that is not finite once in radians.
Result<std::uint64_t> CellOfPoint(std::uint8_t resolution, double latitude_degrees, double longitude_degrees);

/// The cell of a point in degrees, or nothing when `CellOfPoint` would fail.
std::optional<std::uint64_t> TryCellOfPoint(std::uint8_t resolution, double latitude_degrees,
                                            double longitude_degrees) noexcept;

}  // namespace zelnora::h3
