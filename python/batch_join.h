#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace arrow {
class RecordBatch;
}

namespace zelnora::python {

/// `batches` (at least one) as one batch, rows in order, with the schema of
/// the first. A single batch is returned as it is, sharing its buffers; more
/// are concatenated into new buffers. Null with ValueError
/// "{failure_prefix}{Arrow error}" when a batch does not fit that schema.
std::shared_ptr<arrow::RecordBatch> JoinBatches(std::span<const std::shared_ptr<arrow::RecordBatch>> batches,
                                                std::string_view failure_prefix);

}  // namespace zelnora::python
