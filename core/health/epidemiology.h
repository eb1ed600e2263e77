#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error.h"

namespace zelnora::epidemiology {

/// Cut-off age of the years of potential life lost when none is given.
inline constexpr std::uint16_t kDefaultApvpCutoffAge = 70;

/// Years of potential life lost (APVP): the sum of cut-off - age over the
/// deaths that happened before the cut-off age.
std::uint64_t ComputeApvp(std::span<const std::uint16_t> ages_at_death, std::optional<std::uint16_t> cutoff_age);

/// APVP per 100 000 inhabitants. A zero population is a Validation error.
Result<double> ComputeApvpRate(std::uint64_t total_apvp, std::uint64_t population);

/// Return on investment of primary care, (cost x fraction - investment) /
/// investment. Transform errors for a non-positive investment, a fraction
/// outside [0, 1] (NaN included) and a negative cost, checked in that order.
Result<double> ComputeRoi(double avoidable_cost, double investment, double attributable_fraction);

}  // namespace zelnora::epidemiology
