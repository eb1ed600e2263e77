#pragma once

namespace zelnora {

// Degree/radian factors as the nearest doubles of pi/180 and 180/pi: the
// grid systems multiply by them rather than dividing by the other, so that
// a coordinate converts exactly as other implementations of the grids do.
inline constexpr double kRadiansPerDegree = 0.017453292519943295;
inline constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace zelnora
