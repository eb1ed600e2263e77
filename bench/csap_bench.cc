// Throughput of the CSAP column operations over generated admissions.
//
//   csap_bench [rows]   (default 10 000 000)
//
// Prints the best of several runs of each operation, in rows per second.

#include <arrow/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>

#include "engine/csap_admissions.h"

namespace {

using zelnora::csap::CsapMetrics;

// Main diagnoses as hospital records carry them: mostly 4-character codes
// without a dot, some with a dot or in lower case, CSAP and non-CSAP mixed.
constexpr std::string_view kDiagnoses[] = {
    "J189", "J159", "I10",  "E119", "N390", "A09",  "J450", "I500", "S720", "O800", "K359",
    "C509", "I219", "J441", "G409", "A199", "A192", "K920", "L031", "O235", "P350", "Z380",
    "R104", "T141", "I64",  "E43",  "J13",  "B342", "n39.0", "e11.9", "M545", "F200",
};

constexpr int kRuns = 5;

// Builds a batch of `rows` generated admissions from one fixed seed, so every run measures the
// same rows; `text_amounts` picks between typed cost and stay columns with canonical names and
// text columns with the DBF names VAL_TOT and DIAS_PERM.
std::shared_ptr<arrow::RecordBatch> GenerateAdmissions(std::int64_t rows, bool text_amounts) {
  std::mt19937_64 random(20080417);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kDiagnoses) - 1);
  std::uniform_real_distribution<double> cost(50.0, 25000.0);
  std::uniform_int_distribution<int> days(0, 60);
  arrow::StringBuilder diagnosis;
  arrow::DoubleBuilder cost_values;
  arrow::UInt16Builder day_values;
  arrow::StringBuilder cost_texts;
  arrow::StringBuilder day_texts;
  // Each row draws one diagnosis, one cost in [50, 25000) and one stay of 0 to 60 days, in that
  // order, so the two layouts get the same values.
  for (std::int64_t row = 0; row < rows; ++row) {
    // One row in a thousand has no diagnosis.
    const arrow::Status status =
        row % 1000 == 999 ? diagnosis.AppendNull() : diagnosis.Append(kDiagnoses[pick(random)]);
    // Any builder failure ends the benchmark at once instead of measuring a short batch.
    if (!status.ok()) std::abort();
    const double amount = cost(random);
    const int stay = days(random);
    // Arrow's Status `&` keeps the first failure of the two, and both appends run either way, so
    // the cost and day columns always grow together.
    const arrow::Status appended =
        text_amounts ? cost_texts.Append(std::to_string(amount)) & day_texts.Append(std::to_string(stay))
                     : cost_values.Append(amount) & day_values.Append(static_cast<std::uint16_t>(stay));
    if (!appended.ok()) std::abort();
  }
  // The diagnosis column comes first in both layouts; for 10 000 000 rows it holds 10 000 nulls
  // (rows 999, 1999, and so on).
  arrow::FieldVector fields = {arrow::field("main_diagnosis_icd10", arrow::utf8())};
  arrow::ArrayVector columns = {diagnosis.Finish().ValueOrDie()};
  if (text_amounts) {
    fields.push_back(arrow::field("VAL_TOT", arrow::utf8()));
    fields.push_back(arrow::field("DIAS_PERM", arrow::utf8()));
    columns.push_back(cost_texts.Finish().ValueOrDie());
    columns.push_back(day_texts.Finish().ValueOrDie());
  } else {
    fields.push_back(arrow::field("total_paid_amount", arrow::float64()));
    fields.push_back(arrow::field("length_of_stay_days", arrow::uint16()));
    columns.push_back(cost_values.Finish().ValueOrDie());
    columns.push_back(day_values.Finish().ValueOrDie());
  }
  // The flag column is declared non-nullable and starts all false, one value per row.
  fields.push_back(arrow::field("is_csap", arrow::boolean(), false));
  columns.push_back(arrow::MakeArrayFromScalar(arrow::BooleanScalar(false), rows).ValueOrDie());
  return arrow::RecordBatch::Make(arrow::schema(fields), rows, columns);
}

// CPU time of the calling thread: the machines this runs on are often
// shared, and wall time then mostly measures the other processes.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Seconds and nanoseconds fold into one double: 2 s and 500 000 000 ns give 2.5.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Operation>
void Measure(const char* name, std::int64_t rows, Operation&& operation) {
  // Wall and CPU minima are kept apart, so each best may come from a different run of the kRuns.
  double best_wall = 1e300;
  double best_cpu = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ThreadCpuSeconds();
    operation();
    best_cpu = std::min(best_cpu, ThreadCpuSeconds() - cpu_start);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best_wall = std::min(best_wall, elapsed.count());
  }
  // Rates are rows over the best time in millions: 10 000 000 rows in 0.5 s print as 20.0 M
  // rows/s.
  std::printf("%-31s wall %7.1f ms %6.1f M rows/s | cpu %7.1f ms %6.1f M rows/s\n", name, best_wall * 1e3,
              static_cast<double>(rows) / best_wall / 1e6, best_cpu * 1e3, static_cast<double>(rows) / best_cpu / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument makes atoll return 0.
  const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
  std::printf("%lld admissions, best of %d runs\n", static_cast<long long>(rows), kRuns);

  const auto numeric = GenerateAdmissions(rows, /*text_amounts=*/false);
  CsapMetrics metrics;
  // The lambda assigns to `metrics` so the last run's result can be printed after timing.
  Measure("metrics (float64 cost, uint16)", rows,
          [&] { metrics = zelnora::csap::EvaluateCsap(*numeric, 1'000'000).value(); });
  std::printf("  csap %llu of %llu, avoidable cost %.2f, days %llu\n",
              static_cast<unsigned long long>(metrics.csap_admissions),
              static_cast<unsigned long long>(metrics.total_admissions), metrics.avoidable_cost,
              static_cast<unsigned long long>(metrics.avoidable_days));
  std::shared_ptr<arrow::RecordBatch> enriched;
  Measure("enrichment", rows, [&] { enriched = zelnora::csap::EnrichWithCsap(*numeric).value(); });
  // The column count shows how many columns enrichment added to the four generated ones.
  std::printf("  %d columns\n", enriched->num_columns());

  // The same seed gives the same values as text, so this run times the extra work of reading cost
  // and days from strings.
  const auto text = GenerateAdmissions(rows, /*text_amounts=*/true);
  Measure("metrics (text cost and days)", rows,
          [&] { metrics = zelnora::csap::EvaluateCsap(*text, std::nullopt).value(); });
  return 0;
}
