/*
 * Checks the epidemiology helpers against worked values. They cover years of life lost, summed
 * from ages at death up to an optional cutoff, that sum as a rate per 100,000 people, and the net
 * return per unit invested in primary care. Bad input comes back as an error value whose prefix
 * and message are both pinned.
 */
#include "health/epidemiology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zelnora::epidemiology {
namespace {

// Neither NaN nor infinity lies in [0, 1], so both reach the fraction check, while NaN in cost or
// investment flows through to a NaN result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ApvpTest, SumsYearsLostBeforeTheCutoff) {
  const struct {
    std::vector<std::uint16_t> ages;
    std::optional<std::uint16_t> cutoff;
    // Traced: with no cutoff, {30, 70, 80} gives 70−30 = 40, so the default acts as 70 and deaths
    // at or past it add nothing; with 75 it is 45+5 = 50. The last case, 2×65535 = 131070, needs
    // more than 16 bits.
    std::uint64_t expected;
  } cases[] = {
      {{30, 70, 80}, std::nullopt, 40},
      {{30, 70, 80}, 75, 50},
      {{}, std::nullopt, 0},
      {{0}, std::nullopt, 70},
      {{0, 10}, 0, 0},
      {{0, 0}, 65535, 131070},  // no 16-bit wrap-around
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(ComputeApvp(test_case.ages, test_case.cutoff), test_case.expected);
  }
}

TEST(ApvpRateTest, RatePerHundredThousand) {
  // The rate is years lost over population times 100,000: 250 / 10000 × 100000 = 2500.
  EXPECT_DOUBLE_EQ(ComputeApvpRate(250, 10000).value(), 2500.0);
  EXPECT_DOUBLE_EQ(ComputeApvpRate(0, 1).value(), 0.0);
  EXPECT_DOUBLE_EQ(ComputeApvpRate(1, 3).value(), 1.0 / 3.0 * 100000.0);
}

TEST(ApvpRateTest, ZeroPopulationIsAValidationError) {
  const auto rate = ComputeApvpRate(250, 0);
  ASSERT_FALSE(rate.has_value());
  EXPECT_EQ(rate.error().Display(),
            "Erro de validação ou esquema: População de referência para cálculo da taxa de APVP não pode ser zero");
}

TEST(RoiTest, ReturnsNetReturnPerInvestedUnit) {
  // The result is (cost × fraction − investment) / investment: (1000 × 0.5 − 100) / 100 = 4; a
  // zero fraction or zero cost leaves −100/100 = −1.
  EXPECT_DOUBLE_EQ(ComputeRoi(1000, 100, 0.5).value(), 4.0);
  EXPECT_DOUBLE_EQ(ComputeRoi(1000, 100, 0.0).value(), -1.0);
  EXPECT_DOUBLE_EQ(ComputeRoi(0, 100, 1.0).value(), -1.0);
  EXPECT_TRUE(std::isnan(ComputeRoi(kNaN, 100, 0.5).value()));
  EXPECT_TRUE(std::isnan(ComputeRoi(1000, kNaN, 0.5).value()));
}

// {-1, 0, 1.5} breaks all three inputs yet reports the investment, and {-1, 100, 1.5} reports the
// fraction; −0.0 does not count as strictly positive.
TEST(RoiTest, ChecksInvestmentThenFractionThenCost) {
  constexpr const char* kInvestment = "Investimento na Atenção Primária deve ser estritamente positivo para cálculo de ROI";
  constexpr const char* kFraction = "A fração atribuível evitável (alpha) deve estar no intervalo fechado [0.0, 1.0]";
  constexpr const char* kCost = "O custo hospitalar evitável não pode ser negativo";
  const struct {
    double cost;
    double investment;
    double fraction;
    const char* message;
  } cases[] = {
      {1000, 0, 0.5, kInvestment},   {1000, -5, 0.5, kInvestment},  {1000, -0.0, 0.5, kInvestment},
      {-1, 0, 1.5, kInvestment},     {1000, 100, 1.5, kFraction},   {1000, 100, -0.1, kFraction},
      {1000, 100, kNaN, kFraction},  {1000, 100, kInfinity, kFraction}, {-1, 100, 1.5, kFraction},
      {-1, 100, 0.5, kCost},
  };
  for (const auto& test_case : cases) {
    const auto roi = ComputeRoi(test_case.cost, test_case.investment, test_case.fraction);
    ASSERT_FALSE(roi.has_value()) << test_case.cost << " " << test_case.investment << " " << test_case.fraction;
    EXPECT_EQ(roi.error().Display(), std::string("Erro durante transformação analítica de dados: ") + test_case.message);
  }
}

}  // namespace
}  // namespace zelnora::epidemiology
