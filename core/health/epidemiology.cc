/*
 * Computes health indicators: years of potential life lost (APVP), their rate per 100 000
 * inhabitants, and the return on investment of primary care. Invalid input is reported as a Result
 * failure.
 */
#include "health/epidemiology.h"

namespace zelnora::epidemiology {
namespace {

constexpr double kRatePopulation = 100000.0;

}  // namespace

std::uint64_t ComputeApvp(std::span<const std::uint16_t> ages_at_death, std::optional<std::uint16_t> cutoff_age) {
  // Deaths at or above the cut-off add nothing. With the cut-off 70, ages 50, 69, 70 and 85 give
  // 20 + 1 + 0 + 0 = 21.
  const std::uint16_t cutoff = cutoff_age.value_or(kDefaultApvpCutoffAge);
  std::uint64_t total = 0;
  for (const std::uint16_t age : ages_at_death) {
    if (age < cutoff) total += static_cast<std::uint64_t>(cutoff - age);
  }
  return total;
}

Result<double> ComputeApvpRate(std::uint64_t total_apvp, std::uint64_t population) {
  if (population == 0) {
    return Fail(CoreError::Validation("População de referência para cálculo da taxa de APVP não pode ser zero"));
  }
  // A total of 21 over a population of 1 000 gives 0.021 × 100 000 = 2 100.
  return static_cast<double>(total_apvp) / static_cast<double>(population) * kRatePopulation;
}

Result<double> ComputeRoi(double avoidable_cost, double investment, double attributable_fraction) {
  // A NaN investment or cost passes these comparisons and gives a NaN
  // result; a NaN fraction is refused because it is not inside the interval.
  if (investment <= 0.0) {
    return Fail(
        CoreError::Transform("Investimento na Atenção Primária deve ser estritamente positivo para cálculo de ROI"));
  }
  if (!(attributable_fraction >= 0.0 && attributable_fraction <= 1.0)) {
    return Fail(
        CoreError::Transform("A fração atribuível evitável (alpha) deve estar no intervalo fechado [0.0, 1.0]"));
  }
  if (avoidable_cost < 0.0) {
    return Fail(CoreError::Transform("O custo hospitalar evitável não pode ser negativo"));
  }
  // A cost of 1 000, a fraction of 0.5 and an investment of 250 give (500 − 250) / 250 = 1.0. A
  // zero cost is allowed and yields −1.
  return (avoidable_cost * attributable_fraction - investment) / investment;
}

}  // namespace zelnora::epidemiology
