// The H3 cell of a point, computed from the grid's definition: the point is
// projected gnomonically onto the nearest face of an icosahedron, located on
// that face's hexagonal lattice at the requested resolution, and its
// aperture-7 ancestry is read off digit by digit up to the resolution-0 base
// cell. Faces and base cells each have their own axes, so the digits are
// finally turned into the base cell's frame (pentagons, lacking one sub-
// sequence, turn by their own rule).

#include "health/h3_cell.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "health/angles.h"

namespace zelnora::h3 {
namespace {

struct FaceGeometry {
  double latitude;
  double longitude;
  double x, y, z;  // the centre as a unit vector
  double i_axis_azimuth;
};

struct BaseCellPlacement {
  std::uint8_t base_cell;
  std::uint8_t ccw_turns;  // 60-degree turns from the face's axes to the base cell's
};

struct PentagonBaseCell {
  int base_cell;
  int clockwise_faces[2];  // faces whose missing k sub-sequence is left clockwise
};

#include "health/h3_grid_tables.inc"

constexpr double kTwoPi = 6.283185307179586;
// Gnomonic length of one resolution-0 unit is 1/phi^2; its inverse is phi^2.
constexpr double kInverseRes0UnitGnomonic = 2.618033988749895;
constexpr double kSqrt7 = 2.6457513110645907;
// Class III resolutions have axes turned by asin(sqrt(3/28)) from Class II.
constexpr double kAp7Rotation = 0.3334731722518321;
constexpr double kSin60 = 0.8660254037844386;
// Closer to a face centre than this, a point is the centre itself.
constexpr double kCentreEpsilon = 1e-16;

constexpr int kKDigit = 1;
constexpr int kUnusedDigit = 7;

struct Ijk {
  std::int64_t i, j, k;
};

void Normalize(Ijk& c) {
  const std::int64_t low = std::min({c.i, c.j, c.k});
  c.i -= low;
  c.j -= low;
  c.k -= low;
}

bool IsClassIII(int resolution) { return resolution % 2 == 1; }

double PositiveAngle(double angle) {
  double result = angle < 0.0 ? angle + kTwoPi : angle;
  if (result >= kTwoPi) result -= kTwoPi;
  return result;
}

struct Vector {
  double x, y, z;
};

double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Unit vectors pointing north and east in the plane tangent to the sphere
// at each face centre.
struct TangentFrame {
  Vector north, east;
};

const std::array<TangentFrame, 20>& FaceFrames() {
  static const std::array<TangentFrame, 20> frames = [] {
    std::array<TangentFrame, 20> result{};
    for (int f = 0; f < 20; ++f) {
      const double sin_lat = std::sin(kFaces[f].latitude), cos_lat = std::cos(kFaces[f].latitude);
      const double sin_lng = std::sin(kFaces[f].longitude), cos_lng = std::cos(kFaces[f].longitude);
      result[f] = {{-sin_lat * cos_lng, -sin_lat * sin_lng, cos_lat}, {-sin_lng, cos_lng, 0.0}};
    }
    return result;
  }();
  return frames;
}

// Azimuth (clockwise from north) of the point `p` seen from the centre of
// `face`, from the point's own vector: subtracting longitudes instead would
// lose the point's position for longitudes of huge magnitude.
double AzimuthFromFaceCentre(int face, const Vector& p) {
  const TangentFrame& frame = FaceFrames()[face];
  return std::atan2(Dot(p, frame.east), Dot(p, frame.north));
}

// The hexagon of the lattice whose centre is nearest to (x, y). In axial
// coordinates along the i axis and the axis 60 degrees from it (-k), with a
// third coordinate making the sum zero, hexagon centres are the integer
// triples: each coordinate is rounded and the worst-rounded one is rebuilt
// from the other two.
Ijk NearestLatticeHexagon(double x, double y) {
  const double minus_k = y / kSin60;
  const double i = x - minus_k / 2.0;
  const double third = -i - minus_k;
  double ri = std::round(i), rk = std::round(minus_k), rt = std::round(third);
  const double di = std::fabs(ri - i), dk = std::fabs(rk - minus_k), dt = std::fabs(rt - third);
  if (di > dk && di > dt) {
    ri = -rk - rt;
  } else if (dk > dt) {
    rk = -ri - rt;
  }
  Ijk result{static_cast<std::int64_t>(ri), 0, -static_cast<std::int64_t>(rk)};
  Normalize(result);
  return result;
}

struct FacePosition {
  int face;
  Ijk coordinates;
};

FacePosition Locate(double latitude, double longitude, int resolution) {
  const double cos_lat = std::cos(latitude);
  const Vector p{std::cos(longitude) * cos_lat, std::sin(longitude) * cos_lat, std::sin(latitude)};

  int face = 0;
  double squared_distance = 5.0;  // more than any chord of the unit sphere squared
  for (int f = 0; f < 20; ++f) {
    const double dx = kFaces[f].x - p.x, dy = kFaces[f].y - p.y, dz = kFaces[f].z - p.z;
    const double d = dx * dx + dy * dy + dz * dz;
    if (d < squared_distance) {
      face = f;
      squared_distance = d;
    }
  }

  // The chord gives the angle from the face centre: cos r = 1 - chord^2 / 2.
  double r = std::acos(1.0 - squared_distance * 0.5);
  if (r < kCentreEpsilon) return {face, {0, 0, 0}};

  double theta = PositiveAngle(kFaces[face].i_axis_azimuth - PositiveAngle(AzimuthFromFaceCentre(face, p)));
  if (IsClassIII(resolution)) theta = PositiveAngle(theta - kAp7Rotation);

  r = std::tan(r);  // gnomonic projection
  r *= kInverseRes0UnitGnomonic;
  for (int level = 0; level < resolution; ++level) r *= kSqrt7;
  return {face, NearestLatticeHexagon(r * std::cos(theta), r * std::sin(theta))};
}

// Aperture-7 parents, rounded to the nearest lattice point of the coarser
// resolution; the variant depends on the class of the child's resolution.
std::int64_t RoundDiv7(std::int64_t numerator) {
  // Never a tie: 7 is odd.
  return static_cast<std::int64_t>(std::lround(static_cast<double>(numerator) / 7.0));
}

Ijk ParentOfClassIII(const Ijk& c) {
  const std::int64_t i = c.i - c.k, j = c.j - c.k;
  Ijk parent{RoundDiv7(3 * i - j), RoundDiv7(i + 2 * j), 0};
  Normalize(parent);
  return parent;
}

Ijk ParentOfClassII(const Ijk& c) {
  const std::int64_t i = c.i - c.k, j = c.j - c.k;
  Ijk parent{RoundDiv7(2 * i + j), RoundDiv7(3 * j - i), 0};
  Normalize(parent);
  return parent;
}

// Centre child of a cell, on the lattice of the next resolution.
Ijk CentreChildClassIII(const Ijk& c) {  // i -> (3,0,1), j -> (1,3,0), k -> (0,1,3)
  Ijk child{3 * c.i + c.j, 3 * c.j + c.k, c.i + 3 * c.k};
  Normalize(child);
  return child;
}

Ijk CentreChildClassII(const Ijk& c) {  // i -> (3,1,0), j -> (0,3,1), k -> (1,0,3)
  Ijk child{3 * c.i + c.k, c.i + 3 * c.j, c.j + 3 * c.k};
  Normalize(child);
  return child;
}

// Digits name the seven children: bit 2 the i, bit 1 the j, bit 0 the k
// unit vector (K = 1, J = 2, JK = 3, I = 4, IK = 5, IJ = 6).
constexpr std::array<int, 8> kTurnCcw = {0, 5, 3, 1, 6, 4, 2, kUnusedDigit};
constexpr std::array<int, 8> kTurnCw = {0, 3, 6, 2, 5, 1, 4, kUnusedDigit};

using Digits = std::array<int, kMaxResolution + 1>;  // [1..resolution] used

void TurnAll(Digits& digits, int resolution, const std::array<int, 8>& turn) {
  for (int r = 1; r <= resolution; ++r) digits[r] = turn[digits[r]];
}

int LeadingDigit(const Digits& digits, int resolution) {
  for (int r = 1; r <= resolution; ++r) {
    if (digits[r] != 0) return digits[r];
  }
  return 0;
}

// A pentagon has no k child: a turn that would lead with k turns once more.
void TurnPentagonCcw(Digits& digits, int resolution) {
  TurnAll(digits, resolution, kTurnCcw);
  if (LeadingDigit(digits, resolution) == kKDigit) TurnAll(digits, resolution, kTurnCcw);
}

const PentagonBaseCell* FindPentagon(int base_cell) {
  for (const PentagonBaseCell& pentagon : kPentagons) {
    if (pentagon.base_cell == base_cell) return &pentagon;
  }
  return nullptr;
}

}  // namespace

std::uint64_t CellOfRadians(double latitude, double longitude, std::uint8_t resolution) noexcept {
  const int res = resolution;
  FacePosition position = Locate(latitude, longitude, res);

  Digits digits{};
  Ijk& c = position.coordinates;
  for (int r = res; r >= 1; --r) {
    const Ijk child = c;
    Ijk centre;
    if (IsClassIII(r)) {
      c = ParentOfClassIII(c);
      centre = CentreChildClassIII(c);
    } else {
      c = ParentOfClassII(c);
      centre = CentreChildClassII(c);
    }
    Ijk offset{child.i - centre.i, child.j - centre.j, child.k - centre.k};
    Normalize(offset);
    digits[r] = static_cast<int>(4 * offset.i + 2 * offset.j + offset.k);
  }

  // The nearest face keeps resolution-0 coordinates within 0..2.
  const BaseCellPlacement placement = kBaseCellAt[position.face][c.i][c.j][c.k];
  if (const PentagonBaseCell* pentagon = FindPentagon(placement.base_cell)) {
    if (LeadingDigit(digits, res) == kKDigit) {
      const bool clockwise =
          pentagon->clockwise_faces[0] == position.face || pentagon->clockwise_faces[1] == position.face;
      TurnAll(digits, res, clockwise ? kTurnCw : kTurnCcw);
    }
    for (int turn = 0; turn < placement.ccw_turns; ++turn) TurnPentagonCcw(digits, res);
  } else {
    for (int turn = 0; turn < placement.ccw_turns; ++turn) TurnAll(digits, res, kTurnCcw);
  }

  // Mode 1 (cell), resolution, base cell, then fifteen 3-bit digits from
  // resolution 1 down; the digits below the resolution are all ones.
  std::uint64_t index = (std::uint64_t{1} << 59) | (std::uint64_t{resolution} << 52) |
                        (std::uint64_t{placement.base_cell} << 45);
  for (int r = 1; r <= kMaxResolution; ++r) {
    const std::uint64_t digit = r <= res ? static_cast<std::uint64_t>(digits[r]) : kUnusedDigit;
    index |= digit << (3 * (kMaxResolution - r));
  }
  return index;
}

Result<std::uint64_t> CellOfPoint(std::uint8_t resolution, double latitude_degrees, double longitude_degrees) {
  if (resolution > kMaxResolution) {
    return Fail(CoreError::Validation(fmt::format("Resolução H3 inválida ({}): invalid resolution (got {}): out of range 0 to {}",
                                                  resolution, resolution, kMaxResolution)));
  }
  const double latitude = latitude_degrees * kRadiansPerDegree;
  const double longitude = longitude_degrees * kRadiansPerDegree;
  const auto invalid = [&](double value, const char* reason) {
    return Fail(CoreError::Validation(fmt::format("Coordenadas inválidas (lat: {}, lng: {}): invalid latitude/longitude (got {}): {}",
                                                  latitude_degrees, longitude_degrees, value, reason)));
  };
  if (!std::isfinite(latitude)) return invalid(latitude, "infinite latitude");
  if (!std::isfinite(longitude)) return invalid(longitude, "infinite longitude");
  return CellOfRadians(latitude, longitude, resolution);
}

std::optional<std::uint64_t> TryCellOfPoint(std::uint8_t resolution, double latitude_degrees,
                                            double longitude_degrees) noexcept {
  const double latitude = latitude_degrees * kRadiansPerDegree;
  const double longitude = longitude_degrees * kRadiansPerDegree;
  if (resolution > kMaxResolution || !std::isfinite(latitude) || !std::isfinite(longitude)) return std::nullopt;
  return CellOfRadians(latitude, longitude, resolution);
}

}  // namespace zelnora::h3
