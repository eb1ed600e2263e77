#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <arrow/record_batch.h>

#include "base/error.h"

namespace zelnora::h3 {

/// `batch` with a new nullable unsigned 64-bit column "h3_res<resolution>"
/// holding the H3 cell of each row's point, read from the Float64 columns
/// named `latitude_column` and `longitude_column` (degrees). A row with a
/// null coordinate, or a point (or resolution) the grid rejects, gets a
/// null. A batch that lacks either column is returned as it is. The new
/// batch shares every existing column with `batch`.
Result<std::shared_ptr<arrow::RecordBatch>> AssignCellColumn(const std::shared_ptr<arrow::RecordBatch>& batch,
                                                              std::string_view latitude_column,
                                                              std::string_view longitude_column,
                                                              std::uint8_t resolution);

}  // namespace zelnora::h3
