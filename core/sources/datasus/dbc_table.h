#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "codecs/table_stream.h"
#include "sources/data_source.h"
#include "sources/mapping/canonical_table.h"

namespace zelnora::sources::datasus {

/// Decodes a `.dbc` (or plain DBF) file that arrives in pieces onto the
/// canonical batches of `mapping`: unpacked, read into record batches of
/// bounded size and mapped a batch at a time, as the bytes come. Its steps
/// are the unpacking (for a `.dbc` file), the decoding and the mapping,
/// the mapping step naming `source_id`. `first_row` is the number of rows
/// the fetch holds before this file's, so that row-number identifiers run
/// on across files. Errors of each stage pass unchanged.
class DbcTableDecoder final : public PayloadDecoder, private dbf::RecordBatchSink {
 public:
  static Result<std::unique_ptr<DbcTableDecoder>> Make(TableFormat format, std::string_view source_id,
                                                       CanonicalTable mapping, std::int64_t first_row = 0);

  Status Feed(std::span<const std::uint8_t> bytes) override { return table_->Feed(bytes); }
  Status Finish() override { return table_->Finish(); }
  std::vector<std::shared_ptr<arrow::RecordBatch>> TakeBatches() override;
  std::vector<ProcessingStep> steps() const override;

 private:
  DbcTableDecoder(TableFormat format, std::string_view source_id, CanonicalTable mapping, std::int64_t first_row);

  Status Accept(std::shared_ptr<arrow::RecordBatch> batch) override;

  TableFormat format_;
  std::string_view source_id_;
  CanonicalTable mapping_;
  std::shared_ptr<arrow::Schema> schema_;
  std::int64_t next_row_;
  std::int64_t mapped_rows_ = 0;
  std::unique_ptr<TableStream> table_;
  std::vector<std::shared_ptr<arrow::RecordBatch>> mapped_;
};

}  // namespace zelnora::sources::datasus
