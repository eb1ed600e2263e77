/*
 * Builds Arrow schemas and record batches for canonical tables. MapTable builds one array per
 * mapped column with BuildColumn, in mapping order, and then hands the arrays and a schema to
 * AssembleBatch, which makes the batch and validates it. A column failure and an assembly failure
 * both become a CoreError through AssemblyFailure, so both carry the same subject. The two
 * SchemaOf overloads derive fields either from column rules or from plain Field descriptions.
 */
#include "sources/mapping/canonical_table.h"

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <utility>

#include "sources/mapping/column_builder.h"

namespace zelnora::sources {
namespace {

std::shared_ptr<arrow::Field> FieldOf(std::string_view name, Output type, bool nullable) {
  return arrow::field(std::string(name), ArrowType(type), nullable);
}

}  // namespace

std::shared_ptr<arrow::Schema> SchemaOf(std::span<const Column> columns) {
  arrow::FieldVector fields;
  fields.reserve(columns.size());
  // Each field's type is read from its rule through OutputOf, so a column's rule decides the type
  // its field declares.
  for (const Column& column : columns) fields.push_back(FieldOf(column.name, OutputOf(column.rule), column.nullable));
  return arrow::schema(std::move(fields));
}

std::shared_ptr<arrow::Schema> SchemaOf(std::span<const Field> fields) {
  arrow::FieldVector built;
  built.reserve(fields.size());
  for (const Field& field : fields) built.push_back(FieldOf(field.name, field.type, field.nullable));
  return arrow::schema(std::move(built));
}

CoreError AssemblyFailure(std::string_view subject, std::string library_message) {
  if (subject.empty()) return CoreError::Transform(std::move(library_message));
  return CoreError::Decoding(fmt::format("Falha ao gerar RecordBatch canônico de {}: {}", subject, library_message));
}

Result<std::shared_ptr<arrow::RecordBatch>> AssembleBatch(std::shared_ptr<arrow::Schema> schema, std::int64_t rows,
                                                          std::vector<std::shared_ptr<arrow::Array>> columns,
                                                          std::string_view failure_subject) {
  auto batch = arrow::RecordBatch::Make(std::move(schema), rows, std::move(columns));
  // Make trusts its arguments; Validate compares the columns with the fields
  // (their number, each type and each length).
  if (const auto status = batch->Validate(); !status.ok()) {
    // The status message is copied into a std::string because AssemblyFailure takes ownership of
    // the text.
    return Fail(AssemblyFailure(failure_subject, status.message()));
  }
  return batch;
}

CanonicalTable MappingFor(CanonicalTable mapping, const FetchRequest& request) {
  // Only harmonize_municipalities is taken from the request; the rest of the mapping comes back
  // unchanged, as a copy.
  mapping.harmonize_municipalities = request.harmonize_ibge;
  return mapping;
}

Result<std::shared_ptr<arrow::RecordBatch>> MapTable(const DecodedTable& table, const CanonicalTable& mapping,
                                                     std::int64_t first_row, std::shared_ptr<arrow::Schema> schema) {
  std::vector<std::shared_ptr<arrow::Array>> columns;
  columns.reserve(mapping.columns.size());
  for (const Column& column : mapping.columns) {
    // Every column reads the same table from the same first_row, and the one municipality setting
    // applies to all of them.
    auto built = BuildColumn(column.rule, table, first_row, mapping.harmonize_municipalities);
    // The first failing column stops the mapping. Its status message becomes the error, and the
    // arrays already built are dropped.
    if (!built.ok()) return Fail(AssemblyFailure(mapping.failure_subject, built.status().message()));
    columns.push_back(std::move(*built));
  }
  // The schema is derived only after every column has succeeded, so a failed mapping builds none.
  if (schema == nullptr) schema = SchemaOf(mapping.columns);
  // The row count comes from the decoded table, so Validate rejects any built column whose length
  // differs from table.num_rows().
  return AssembleBatch(std::move(schema), table.num_rows(), std::move(columns), mapping.failure_subject);
}

}  // namespace zelnora::sources
