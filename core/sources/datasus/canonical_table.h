#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "sources/datasus/column_rules.h"
#include "sources/row_accessors.h"

namespace arrow {
class Array;
class RecordBatch;
class Schema;
}  // namespace arrow

namespace zelnora::sources::datasus {

/// One output column: its name, whether it may hold nulls, and the rule
/// that fills it (which also fixes its type).
struct CanonicalColumn {
  std::string_view name;
  bool nullable;
  ColumnRule rule;
};

/// The error a source reports when its batch cannot be assembled, given the
/// column library's message.
using AssemblyFailure = CoreError (*)(std::string library_message);

/// The column library's message, as it stands, as a `Transform` error.
CoreError TransformFailure(std::string library_message);

/// "Falha ao gerar RecordBatch canônico de {subject}: {message}" as a
/// `Decoding` error, for the sources whose failure names what their batch
/// holds.
CoreError CanonicalBatchFailure(std::string_view subject, std::string library_message);

template <const char* kSubject>
CoreError CanonicalBatchFailureOf(std::string library_message) {
  return CanonicalBatchFailure(kSubject, std::move(library_message));
}

/// How one source maps a decoded publisher table onto its canonical batch.
struct CanonicalTable {
  std::string_view source_id;
  std::span<const CanonicalColumn> columns;
  AssemblyFailure assembly_failure;
};

/// The schema of `columns`, in their order; new fields, no metadata.
std::shared_ptr<arrow::Schema> SchemaOf(std::span<const CanonicalColumn> columns);

/// A batch of `schema` over `columns`, each of `rows` values; a column that
/// disagrees with its field (type or length) fails with `failure`.
Result<std::shared_ptr<arrow::RecordBatch>> AssembleBatch(std::shared_ptr<arrow::Schema> schema, std::int64_t rows,
                                                          std::vector<std::shared_ptr<arrow::Array>> columns,
                                                          AssemblyFailure failure);

/// Every canonical column of `mapping` over `table`, assembled into one
/// batch; `first_row` as for `BuildColumn`.
Result<std::shared_ptr<arrow::RecordBatch>> MapToCanonical(const DecodedTable& table, const CanonicalTable& mapping,
                                                           std::int64_t first_row = 0);

}  // namespace zelnora::sources::datasus
