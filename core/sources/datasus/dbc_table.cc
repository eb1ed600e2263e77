#include "sources/datasus/dbc_table.h"

#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <utility>

#include "sources/decoding.h"
#include "sources/row_accessors.h"

namespace zelnora::sources::datasus {

DbcTableDecoder::DbcTableDecoder(TableFormat format, std::string_view source_id, CanonicalTable mapping,
                                 std::int64_t first_row)
    : format_(format),
      source_id_(source_id),
      mapping_(mapping),
      schema_(SchemaOf(mapping.columns)),
      next_row_(first_row) {}

Result<std::unique_ptr<DbcTableDecoder>> DbcTableDecoder::Make(TableFormat format, std::string_view source_id,
                                                               CanonicalTable mapping, std::int64_t first_row) {
  std::unique_ptr<DbcTableDecoder> decoder(new DbcTableDecoder(format, source_id, mapping, first_row));
  auto table = TableStream::Make(format, *decoder);
  if (!table) return Fail(std::move(table.error()));
  decoder->table_ = std::move(*table);
  return decoder;
}

// Each decoded batch is mapped as soon as it comes; the publisher's columns
// are then dropped.
Status DbcTableDecoder::Accept(std::shared_ptr<arrow::RecordBatch> batch) {
  auto mapped = MapTable(DecodedTable(std::move(batch)), mapping_, next_row_, schema_);
  if (!mapped) return Fail(std::move(mapped.error()));
  // The publisher's columns are gone: an allocator that caches freed
  // memory (mimalloc, pyarrow's default) hands it back, so a fetch's peak
  // stays near what it keeps.
  arrow::default_memory_pool()->ReleaseUnused();
  next_row_ += (*mapped)->num_rows();
  mapped_rows_ += (*mapped)->num_rows();
  mapped_.push_back(std::move(*mapped));
  return {};
}

std::vector<std::shared_ptr<arrow::RecordBatch>> DbcTableDecoder::TakeBatches() { return std::exchange(mapped_, {}); }

std::vector<ProcessingStep> DbcTableDecoder::steps() const {
  std::vector<ProcessingStep> steps;
  if (format_ == TableFormat::kDbc) {
    steps.push_back({"dbc_decompress", {{"input_bytes", table_->input_bytes()}, {"output_bytes", table_->dbf_bytes()}}});
  }
  steps.push_back(TableDecodeStep("dbf_decode", table_->num_rows(), table_->num_columns()));
  steps.push_back(MappingStep(source_id_, mapped_rows_, schema_->num_fields()));
  return steps;
}

}  // namespace zelnora::sources::datasus
