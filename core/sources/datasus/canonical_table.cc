/*
 * Turns a decoded publisher table into one canonical Arrow record batch. MapToCanonical builds
 * each column with BuildColumn in mapping order, then AssembleBatch joins them under the schema
 * SchemaOf derives from the same columns and validates the result. Each source words its failures
 * through its own AssemblyFailure function.
 */
#include "sources/datasus/canonical_table.h"

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <utility>

namespace zelnora::sources::datasus {

CoreError TransformFailure(std::string library_message) { return CoreError::Transform(std::move(library_message)); }

CoreError CanonicalBatchFailure(std::string_view subject, std::string library_message) {
  return CoreError::Decoding(fmt::format("Falha ao gerar RecordBatch canônico de {}: {}", subject, library_message));
}

// Each field's type is the one OutputType gives for the column's rule, matching what BuildColumn
// produces for that rule.
std::shared_ptr<arrow::Schema> SchemaOf(std::span<const CanonicalColumn> columns) {
  arrow::FieldVector fields;
  fields.reserve(columns.size());
  for (const auto& column : columns) {
    fields.push_back(arrow::field(std::string(column.name), OutputType(column.rule), column.nullable));
  }
  return arrow::schema(std::move(fields));
}

Result<std::shared_ptr<arrow::RecordBatch>> AssembleBatch(std::shared_ptr<arrow::Schema> schema, std::int64_t rows,
                                                          std::vector<std::shared_ptr<arrow::Array>> columns,
                                                          AssemblyFailure failure) {
  auto batch = arrow::RecordBatch::Make(std::move(schema), rows, std::move(columns));
  // Make trusts its arguments; Validate compares the columns with the fields
  // (their number, each type and each length).
  if (const auto status = batch->Validate(); !status.ok()) return Fail(failure(status.message()));
  return batch;
}

Result<std::shared_ptr<arrow::RecordBatch>> MapToCanonical(const DecodedTable& table, const CanonicalTable& mapping,
                                                           std::int64_t first_row) {
  std::vector<std::shared_ptr<arrow::Array>> columns;
  columns.reserve(mapping.columns.size());
  for (const auto& column : mapping.columns) {
    auto built = BuildColumn(column.rule, table, first_row);
    // The first column that fails stops the mapping; its message goes through the source's failure
    // function.
    if (!built.ok()) return Fail(mapping.assembly_failure(built.status().message()));
    columns.push_back(std::move(*built));
  }
  // The row count is the table's, so a built column of any other length is caught by Validate.
  return AssembleBatch(SchemaOf(mapping.columns), table.num_rows(), std::move(columns), mapping.assembly_failure);
}

}  // namespace zelnora::sources::datasus
