/*
 * Converts points in degrees to packed cube-face cell identifiers and back. CellOfPoint turns the
 * point into a unit vector, projects it onto a cube face, maps the face's (u, v) linearly onto a
 * grid of 2^level cells per side and packs face, level, i and j. CentreOfCell unpacks and checks
 * those fields, rebuilds the cell centre on the face with PointOnFace, which inverts
 * ProjectOntoCube's per-face formulas, and projects it back onto the sphere.
 */
#include "health/s2_cell.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "health/angles.h"

namespace zelnora::s2 {
namespace {

// Bit offsets and widths of the packed fields. The face field could hold 0 to 7, but only six
// faces exist, so decoding must reject 6 and 7.
constexpr int kJShift = 0;
constexpr int kIShift = 26;
constexpr int kLevelShift = 52;
constexpr int kFaceShift = 58;
constexpr std::uint64_t kCoordinateMask = (std::uint64_t{1} << 26) - 1;
constexpr std::uint64_t kLevelMask = 0x3F;
constexpr std::uint64_t kFaceMask = 0x7;
constexpr int kFaceCount = 6;

struct FaceCoordinates {
  int face;
  double u, v;
};

// The face of the largest coordinate (ties go to X, then Y), with (u, v)
// measured on that face of the cube.
FaceCoordinates ProjectOntoCube(double x, double y, double z) {
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax >= ay && ax >= az) {
    return x >= 0 ? FaceCoordinates{0, y / ax, z / ax} : FaceCoordinates{3, -y / ax, z / ax};
  }
  if (ay >= ax && ay >= az) {
    return y >= 0 ? FaceCoordinates{1, -x / ay, z / ay} : FaceCoordinates{4, x / ay, z / ay};
  }
  return z >= 0 ? FaceCoordinates{2, -x / az, -y / az} : FaceCoordinates{5, -x / az, y / az};
}

struct Point {
  double x, y, z;
};

Point PointOnFace(int face, double u, double v) {
  switch (face) {
    case 0: return {1, u, v};
    case 1: return {-u, 1, v};
    case 2: return {-u, -v, 1};
    case 3: return {-1, -u, v};
    case 4: return {u, -1, v};
    default: return {-u, v, -1};
  }
}

CoreError InexactLevel(unsigned level) {
  return CoreError::Validation(fmt::format(
      "Nível de resolução S2 {} não pode ser representado exatamente por este identificador (nível máximo exato: {})",
      level, kMaxExactLevel));
}

}  // namespace

Result<std::uint64_t> CellOfPoint(std::optional<std::uint8_t> level_option, double latitude, double longitude) {
  const unsigned level = level_option.value_or(kDefaultLevel);
  if (level > kMaxLevel) {
    return Fail(CoreError::Validation(
        fmt::format("Nível de resolução S2 {} excede o limite máximo permitido ({})", level, kMaxLevel)));
  }
  // Finer levels need more than the 26 bits the layout gives i and j; their
  // identifiers could not be decoded, so they are refused rather than mangled.
  if (level > kMaxExactLevel) return Fail(InexactLevel(level));
  // Written as negated ranges so that a NaN coordinate, for which every comparison is false, is
  // rejected too.
  if (!(latitude >= -90.0 && latitude <= 90.0) || !(longitude >= -180.0 && longitude <= 180.0)) {
    return Fail(CoreError::Validation(
        fmt::format("Coordenadas geográficas fora do domínio esférico: lat={}, lon={}", latitude, longitude)));
  }
  const double phi = latitude * kRadiansPerDegree;
  const double lambda = longitude * kRadiansPerDegree;
  const FaceCoordinates face =
      ProjectOntoCube(std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi));

  // Maps u and v from [-1, 1] to [0, 1]; the clamp absorbs rounding just past a face edge.
  const double s = std::clamp((face.u + 1.0) / 2.0, 0.0, 1.0);
  const double t = std::clamp((face.v + 1.0) / 2.0, 0.0, 1.0);
  const double cells = std::ldexp(1.0, static_cast<int>(level));
  // The min keeps a point on the far edge inside the last cell: at level 10, s = 1.0 gives 1024,
  // which becomes 1023. At level 0 every point has i = j = 0.
  const auto i = static_cast<std::uint64_t>(std::min(s * cells, cells - 1.0));
  const auto j = static_cast<std::uint64_t>(std::min(t * cells, cells - 1.0));
  // Face at bit 58 and level at bit 52, so the identifier uses 61 bits.
  return (static_cast<std::uint64_t>(face.face) << kFaceShift) | (std::uint64_t{level} << kLevelShift) |
         (i << kIShift) | (j << kJShift);
}

Result<std::pair<double, double>> CentreOfCell(std::uint64_t cell_id) {
  if (cell_id == 0) return Fail(CoreError::Validation("CellID S2 nulo inválido"));
  const auto face = static_cast<int>((cell_id >> kFaceShift) & kFaceMask);
  if (face >= kFaceCount) return Fail(CoreError::Validation(fmt::format("Face do cubo S2 inválida: {}", face)));
  const auto level = static_cast<unsigned>((cell_id >> kLevelShift) & kLevelMask);
  if (level > kMaxLevel) return Fail(CoreError::Validation("Nível S2 inválido"));
  // No identifier of these levels is ever produced; decoding one would name
  // a cell it cannot address.
  if (level > kMaxExactLevel) return Fail(InexactLevel(level));

  // The 26-bit fields are read without checking them against the 2^level cells of the decoded
  // level.
  const double i = static_cast<double>((cell_id >> kIShift) & kCoordinateMask);
  const double j = static_cast<double>((cell_id >> kJShift) & kCoordinateMask);
  const double cells = std::ldexp(1.0, static_cast<int>(level));
  // Cell centres in face coordinates: at level 1, i = 0 gives 2 * 0.5 / 2 - 1 = -0.5.
  const Point p = PointOnFace(face, 2.0 * (i + 0.5) / cells - 1.0, 2.0 * (j + 0.5) / cells - 1.0);
  // The point lies on the cube, so it is normalised before asin gives the latitude. atan2 needs no
  // normalisation for the longitude.
  const double norm = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  return std::pair{std::asin(p.z / norm) * kDegreesPerRadian, std::atan2(p.y, p.x) * kDegreesPerRadian};
}

}  // namespace zelnora::s2
