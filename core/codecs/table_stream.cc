#include "codecs/table_stream.h"

#include "codecs/blast/dbc_decompressor.h"

namespace zelnora {

Result<std::unique_ptr<TableStream>> TableStream::Make(TableFormat format, dbf::RecordBatchSink& batches,
                                                       std::optional<std::int64_t> max_batch_rows) {
  std::unique_ptr<TableStream> stream(new TableStream(batches, max_batch_rows));
  if (format == TableFormat::kDbc) {
    auto decompressor = blast::DbcDecompressor::Shared();
    if (!decompressor) return Fail(std::move(decompressor.error()));
    stream->dbc_.emplace(**decompressor);
  }
  return stream;
}

Status TableStream::Feed(std::span<const std::uint8_t> bytes) {
  input_bytes_ += bytes.size();
  return dbc_ ? dbc_->Feed(bytes, dbf_) : dbf_.Write(bytes);
}

Status TableStream::Finish() {
  if (dbc_) {
    if (Status unpacked = dbc_->Finish(dbf_); !unpacked) return unpacked;
  }
  return dbf_.Finish();
}

}  // namespace zelnora
