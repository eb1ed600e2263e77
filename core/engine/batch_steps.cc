/*
 * Runs the caller's chosen steps on each batch in turn, H3 cells first and then the CSAP columns.
 * It keeps what Record needs to describe them afterwards: the first diagnosis column read and how
 * many batches were enriched.
 */
#include "engine/batch_steps.h"

#include <arrow/record_batch.h>

#include <utility>

#include "engine/csap_admissions.h"
#include "engine/h3_column.h"

namespace zelnora {

Result<std::shared_ptr<arrow::RecordBatch>> BatchSteps::Apply(std::shared_ptr<arrow::RecordBatch> batch) {
  // H3 assignment needs both the coordinate columns and a resolution; if either is missing, the
  // step is skipped.
  if (options_.coordinate_columns && options_.assign_h3) {
    const auto& [latitude, longitude] = *options_.coordinate_columns;
    auto assigned = h3::AssignCellColumn(batch, latitude, longitude, *options_.assign_h3);
    if (!assigned) return Fail(std::move(assigned.error()));
    batch = std::move(*assigned);
  }
  // Every batch that has a main-diagnosis column, as the CSAP evaluation
  // finds it, gets the CSAP columns; the step names the column it read.
  if (options_.enrich_csap) {
    if (const std::optional<std::string_view> column = csap::DiagnosisColumnName(*batch->schema())) {
      auto enriched = csap::EnrichWithCsap(*batch);
      if (!enriched) return Fail(std::move(enriched.error()));
      batch = std::move(*enriched);
      // Only the first enriched batch's column name is kept.
      if (!diagnosis_column_) diagnosis_column_ = column;
      ++enriched_batches_;
    }
  }
  return batch;
}

void BatchSteps::Record(ProvenanceTrail& trail) const {
  if (options_.coordinate_columns && options_.assign_h3) {
    const auto& [latitude, longitude] = *options_.coordinate_columns;
    trail.AddStep("h3_assign",
                  {{"latitude_column", latitude}, {"longitude_column", longitude}, {"resolution", *options_.assign_h3}});
  }
  // csap_enrich is recorded only when at least one batch was enriched, while h3_assign follows
  // from the options alone.
  if (diagnosis_column_) {
    trail.AddStep("csap_enrich", {{"diagnosis_column", *diagnosis_column_}, {"batches", enriched_batches_}});
  }
}

}  // namespace zelnora
