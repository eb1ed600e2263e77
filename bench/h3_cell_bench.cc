// H3 cells per second of the native conversion over a million points spread
// uniformly over the sphere (the same points as bench/h3_cells.py).
//
// Usage: h3_cell_bench [points] [resolution]

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "health/h3_cell.h"

int main(int argc, char** argv) {
  const std::size_t points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  // Resolution defaults to 9 and is narrowed to eight bits.
  const auto resolution = static_cast<std::uint8_t>(argc > 2 ? std::atoi(argv[2]) : 9);

  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> latitudes(points), longitudes(points);
  for (std::size_t n = 0; n < points; ++n) {
    // Taking the arcsine of a uniform value, then scaling by 180/π into degrees, spreads the
    // points evenly by area over the sphere instead of crowding the poles.
    latitudes[n] = std::asin(unit(random)) * 57.29577951308232;
    longitudes[n] = unit(random) * 180.0;
  }

  std::uint64_t checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t n = 0; n < points; ++n) {
    // XOR folds every cell into one value that is printed, so the loop's results are used; failed
    // conversions add 0.
    checksum ^= zelnora::h3::TryCellOfPoint(resolution, latitudes[n], longitudes[n]).value_or(0);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("native loop: %zu points at resolution %u in %.3f s = %.0f cells/s (checksum %016llx)\n", points,
              static_cast<unsigned>(resolution), elapsed.count(), static_cast<double>(points) / elapsed.count(),
              static_cast<unsigned long long>(checksum));
  return 0;
}
