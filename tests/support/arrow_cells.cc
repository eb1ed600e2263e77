/*
 * Builds Arrow arrays and record batches from JSON text for tests, and reads cells back as text.
 * BatchFromJson turns each named column into a field and an ArrayFromJson array. The CellTexts
 * overload taking a name looks up the column and reuses the per-array loop.
 */
#include "support/arrow_cells.h"

#include <arrow/api.h>
#include <arrow/json/from_string.h>

namespace zelnora::testing {

std::shared_ptr<arrow::Array> ArrayFromJson(const std::shared_ptr<arrow::DataType>& type, const std::string& json) {
  // A malformed fixture is a fault of the test itself: stop with Arrow's message.
  return arrow::json::ArrayFromJSONString(type, json).ValueOrDie();
}

std::shared_ptr<arrow::RecordBatch> BatchFromJson(const std::vector<NamedColumn>& columns) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (const auto& column : columns) {
    fields.push_back(arrow::field(column.name, column.type));
    arrays.push_back(ArrayFromJson(column.type, column.json));
  }
  // The row count comes from the first column, and no columns gives zero rows; lengths are not
  // compared here.
  const std::int64_t rows = arrays.empty() ? 0 : arrays.front()->length();
  return arrow::RecordBatch::Make(arrow::schema(fields), rows, arrays);
}

std::vector<std::string> CellTexts(const arrow::Array& column) {
  std::vector<std::string> texts;
  for (std::int64_t row = 0; row < column.length(); ++row) {
    auto scalar = column.GetScalar(row);
    // A scalar that cannot be read leaves Arrow's status text in its cell instead of stopping the
    // loop.
    texts.push_back(scalar.ok() ? (*scalar)->ToString() : scalar.status().ToString());
  }
  return texts;
}

std::vector<std::string> CellTexts(const arrow::RecordBatch& batch, const std::string& name) {
  const auto column = batch.GetColumnByName(name);
  // An unknown name gives an empty list rather than an error.
  return column ? CellTexts(*column) : std::vector<std::string>{};
}

}  // namespace zelnora::testing
