#pragma once

#include <arrow/result.h>

#include <cstdint>
#include <memory>

#include "sources/mapping/column_rules.h"
#include "sources/row_accessors.h"

namespace arrow {
class Array;
class DataType;
}  // namespace arrow

namespace zelnora::sources {

/// The Arrow type of every column of `output`.
std::shared_ptr<arrow::DataType> ArrowType(Output output);

/// The column `rule` builds over every row of `table`, in one pass with its
/// builder reserved up front and its publisher columns looked up once.
/// `first_row` is the number, within the whole fetch, of the table's first
/// row (row-number identifiers count from it). A municipality rule gives
/// the harmonised IBGE code, or with `harmonize_municipalities` false the
/// code as written (null only where blank). Fails only when the column
/// library cannot allocate.
arrow::Result<std::shared_ptr<arrow::Array>> BuildColumn(const ColumnRule& rule, const DecodedTable& table,
                                                         std::int64_t first_row = 0,
                                                         bool harmonize_municipalities = true);

}  // namespace zelnora::sources
