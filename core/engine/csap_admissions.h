#pragma once

#include <arrow/type_fwd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace zelnora::csap {

/// The CSAP figures of one batch of hospital admissions.
struct CsapMetrics {
  std::uint64_t total_admissions = 0;
  /// Admissions whose main diagnosis is in a CSAP group.
  std::uint64_t csap_admissions = 0;
  /// csap_admissions / total_admissions, a fraction; 0.0 for no rows.
  double csap_proportion = 0.0;
  double total_cost = 0.0;
  /// Cost of the CSAP admissions.
  double avoidable_cost = 0.0;
  /// Hospital days of the CSAP admissions (saturates at the 64-bit limit).
  std::uint64_t avoidable_days = 0;
  /// CSAP admissions per 10 000 inhabitants of the reference population.
  std::optional<double> csap_rate_per_10k;
};

/// The share of the total cost spent on CSAP admissions, as a percentage;
/// 0.0 when the total cost is not positive.
double AvoidableCostPercentage(const CsapMetrics& metrics) noexcept;

/// The main-diagnosis column of a batch: the first of "primary_diagnosis",
/// "main_diagnosis_icd10", "diag_princ", "DIAG_PRINC" that exists as a UTF-8
/// column. Fails with SchemaMismatch when there is none.
Result<std::shared_ptr<arrow::StringArray>> ResolveDiagnosisColumn(const arrow::RecordBatch& batch);

/// The name of the column `ResolveDiagnosisColumn` finds in a batch of
/// `schema`, or nothing when it would find none.
std::optional<std::string_view> DiagnosisColumnName(const arrow::Schema& schema);

/// Counts, costs and hospital days of the CSAP admissions of `batch`. Cost
/// and length of stay come from the first usable column of their candidate
/// lists; a missing column, a null or an unreadable value counts as 0. An
/// empty batch gives zeros without any column being looked for.
Result<CsapMetrics> EvaluateCsap(const arrow::RecordBatch& batch,
                                 std::optional<std::uint64_t> reference_population);

/// `batch` with the columns `is_csap` (boolean), `csap_group_id` (uint8,
/// null outside the list) and `csap_group_name` (UTF-8, likewise) computed
/// from the main diagnosis. Existing columns of those names are replaced in
/// place; the others are appended in that order. The result has no schema
/// metadata.
Result<std::shared_ptr<arrow::RecordBatch>> EnrichWithCsap(const arrow::RecordBatch& batch);

}  // namespace zelnora::csap
