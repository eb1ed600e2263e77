/*
 * Joins a run of record batches into one, raising a prefixed Python ValueError when Arrow cannot
 * concatenate them.
 */
#include "batch_join.h"

#include <arrow/record_batch.h>
#include <fmt/format.h>

#include "errors.h"

namespace zelnora::python {

std::shared_ptr<arrow::RecordBatch> JoinBatches(std::span<const std::shared_ptr<arrow::RecordBatch>> batches,
                                                std::string_view failure_prefix) {
  // A single batch skips concatenation and is shared as it is, with no copy.
  if (batches.size() == 1) return batches.front();
  auto joined = arrow::ConcatenateRecordBatches(arrow::RecordBatchVector(batches.begin(), batches.end()));
  if (!joined.ok()) {
    RaiseValueError(fmt::format("{}{}", failure_prefix, joined.status().ToString()));
    return nullptr;
  }
  return std::move(*joined);
}

}  // namespace zelnora::python
