/*
 * Adds to a record batch a nullable uint64 column of H3 cells, computed from a latitude and a
 * longitude column at the given resolution. AssignCellColumn finds both columns by exact name,
 * requires both to be Float64, builds the cells with BuildCells and appends them as a new last
 * field named after the resolution. A row gets a null cell when either coordinate is null or the
 * grid rejects the point, so one bad row does not fail the batch.
 */
#include "engine/h3_column.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include "health/h3_cell.h"

namespace zelnora::h3 {
namespace {

// The first field named exactly `name`; duplicate names resolve to the
// first so that a lookup never fails on them.
std::optional<int> FindField(const arrow::Schema& schema, std::string_view name) {
  for (int index = 0; index < schema.num_fields(); ++index) {
    if (schema.field(index)->name() == name) return index;
  }
  return std::nullopt;
}

// Checks only the Arrow type id; any column type other than DOUBLE is refused with a message
// naming the column.
Status RequireFloat64(const arrow::RecordBatch& batch, int index) {
  if (batch.column(index)->type_id() != arrow::Type::DOUBLE) {
    return Fail(CoreError::Validation(
        fmt::format("Coluna '{}' deve ser do tipo Float64", batch.schema()->field(index)->name())));
  }
  return {};
}

CoreError AssemblyFailure(const arrow::Status& status) {
  return CoreError::Validation(fmt::format("Falha ao gerar RecordBatch com coluna H3: {}", status.message()));
}

Result<std::shared_ptr<arrow::Array>> BuildCells(const arrow::DoubleArray& latitudes,
                                                 const arrow::DoubleArray& longitudes, std::uint8_t resolution) {
  // The row count comes from the latitude array; both arrays are columns of the same batch.
  const std::int64_t rows = latitudes.length();
  arrow::UInt64Builder builder;
  // Reserving every row up front is what allows the UnsafeAppend and UnsafeAppendNull calls below,
  // which skip capacity checks; each row appends exactly one value.
  if (arrow::Status status = builder.Reserve(rows); !status.ok()) return Fail(AssemblyFailure(status));
  for (std::int64_t row = 0; row < rows; ++row) {
    if (latitudes.IsNull(row) || longitudes.IsNull(row)) {
      builder.UnsafeAppendNull();
      continue;
    }
    // A point the grid rejects is a missing cell, not a failed batch.
    const std::optional<std::uint64_t> cell = TryCellOfPoint(resolution, latitudes.Value(row), longitudes.Value(row));
    if (cell) {
      builder.UnsafeAppend(*cell);
    } else {
      builder.UnsafeAppendNull();
    }
  }
  std::shared_ptr<arrow::Array> cells;
  if (arrow::Status status = builder.Finish(&cells); !status.ok()) return Fail(AssemblyFailure(status));
  return cells;
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> AssignCellColumn(const std::shared_ptr<arrow::RecordBatch>& batch,
                                                              std::string_view latitude_column,
                                                              std::string_view longitude_column,
                                                              std::uint8_t resolution) {
  const std::optional<int> latitude_index = FindField(*batch->schema(), latitude_column);
  const std::optional<int> longitude_index = FindField(*batch->schema(), longitude_column);
  // A batch lacking either column is returned unchanged rather than failed, so batches with other
  // schemas in the same fetch are left alone.
  if (!latitude_index || !longitude_index) return batch;
  if (Status checked = RequireFloat64(*batch, *latitude_index); !checked) return Fail(checked.error());
  if (Status checked = RequireFloat64(*batch, *longitude_index); !checked) return Fail(checked.error());

  // The downcasts to DoubleArray rely on the two RequireFloat64 checks above having confirmed the
  // DOUBLE type.
  Result<std::shared_ptr<arrow::Array>> cells =
      BuildCells(static_cast<const arrow::DoubleArray&>(*batch->column(*latitude_index)),
                 static_cast<const arrow::DoubleArray&>(*batch->column(*longitude_index)), resolution);
  if (!cells) return Fail(cells.error());

  std::vector<std::shared_ptr<arrow::Field>> fields = batch->schema()->fields();
  // The new field is named h3_res plus the resolution, e.g. h3_res9 for resolution 9. The existing
  // fields keep their order, and the new one is nullable to hold the null cells.
  fields.push_back(arrow::field(fmt::format("h3_res{}", resolution), arrow::uint64(), /*nullable=*/true));
  std::vector<std::shared_ptr<arrow::Array>> columns = batch->columns();
  columns.push_back(*std::move(cells));
  std::shared_ptr<arrow::RecordBatch> result =
      arrow::RecordBatch::Make(arrow::schema(std::move(fields)), batch->num_rows(), std::move(columns));
  // Validate checks the assembled batch, such as column lengths against num_rows; a failure
  // becomes a Validation error instead of a malformed batch.
  if (arrow::Status status = result->Validate(); !status.ok()) return Fail(AssemblyFailure(status));
  return result;
}

}  // namespace zelnora::h3
