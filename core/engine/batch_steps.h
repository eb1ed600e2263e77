#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "engine/provenance_trail.h"
#include "sources/fetch_request.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora {

/// The steps a caller chose for the batches of a fetch (H3 cells, CSAP
/// columns), applied one batch at a time and recorded once for the whole.
class BatchSteps {
 public:
  explicit BatchSteps(const FetchOptions& options) : options_(options) {}

  /// `batch` after every chosen step; a batch a step does not apply to (no
  /// coordinate or diagnosis column) passes it unchanged.
  Result<std::shared_ptr<arrow::RecordBatch>> Apply(std::shared_ptr<arrow::RecordBatch> batch);

  /// Adds the steps that ran to `trail`, once all batches went through.
  void Record(ProvenanceTrail& trail) const;

 private:
  const FetchOptions& options_;
  std::optional<std::string_view> diagnosis_column_;
  std::size_t enriched_batches_ = 0;
};

}  // namespace zelnora
