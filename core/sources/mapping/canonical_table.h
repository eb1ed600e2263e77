#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sources/fetch_request.h"
#include "sources/mapping/column_rules.h"
#include "sources/row_accessors.h"

namespace arrow {
class Array;
class RecordBatch;
class Schema;
}  // namespace arrow

namespace zelnora::sources {

/// A field of a schema whose columns no rule fills.
struct Field {
  std::string_view name;
  Output type;
  bool nullable;
};

/// How a source maps a decoded publisher table onto its canonical batch.
struct CanonicalTable {
  /// The output columns, in schema order.
  std::span<const Column> columns;
  /// What the batch holds, for the message of a batch that cannot be
  /// assembled ("Falha ao gerar RecordBatch canônico de {subject}: ...", a
  /// `Decoding` error). Without one, the column library's message is
  /// reported as it stands, as a `Transform` error.
  std::string_view failure_subject = {};
  /// Municipality columns give the IBGE's 7-digit code (null where the
  /// file's code names no municipality), or, when false, the code exactly
  /// as the publisher wrote it.
  bool harmonize_municipalities = true;
};

/// `mapping` with the municipality codes `request` asks for.
CanonicalTable MappingFor(CanonicalTable mapping, const FetchRequest& request);

/// The schema of `columns`, in their order; new fields, no metadata.
std::shared_ptr<arrow::Schema> SchemaOf(std::span<const Column> columns);
std::shared_ptr<arrow::Schema> SchemaOf(std::span<const Field> fields);

/// The error of a batch that cannot be assembled, given the column library's
/// message; `subject` as in `CanonicalTable::failure_subject`.
CoreError AssemblyFailure(std::string_view subject, std::string library_message);

/// A batch of `schema` over `columns`, each of `rows` values; a column that
/// disagrees with its field (type or length) fails as `AssemblyFailure`
/// with `failure_subject`.
Result<std::shared_ptr<arrow::RecordBatch>> AssembleBatch(std::shared_ptr<arrow::Schema> schema, std::int64_t rows,
                                                          std::vector<std::shared_ptr<arrow::Array>> columns,
                                                          std::string_view failure_subject);

/// Every canonical column of `mapping` over `table`, assembled into one
/// batch; `first_row` as for `BuildColumn`. The batch has `schema`, the
/// schema of `mapping`'s columns, or a new one when none is given: the
/// batches of a payload mapped a table at a time share one.
Result<std::shared_ptr<arrow::RecordBatch>> MapTable(const DecodedTable& table, const CanonicalTable& mapping,
                                                     std::int64_t first_row = 0,
                                                     std::shared_ptr<arrow::Schema> schema = nullptr);

}  // namespace zelnora::sources
