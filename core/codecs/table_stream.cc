/*
 * Picks the table format from the file extension and routes each fed piece of bytes into the DBF
 * reader, either directly or, for .dbc, through a decompressor stream that writes its output into
 * that same reader. Finish flushes the decompressor before the DBF reader so that the last records
 * reach it.
 */
#include "codecs/table_stream.h"

#include <fmt/format.h>

#include <cctype>
#include <string>

#include "codecs/blast/dbc_decompressor.h"

namespace zelnora {

Result<TableFormat> TableFormatOf(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Lower-cases byte by byte, so "DATA.DBC" matches too; a path with no extension gives an empty
  // string and the validation error.
  for (char& letter : extension) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (extension == ".dbc") return TableFormat::kDbc;
  if (extension == ".dbf") return TableFormat::kDbf;
  return Fail(CoreError::Validation(
      fmt::format("o arquivo de entrada '{}' deve ter a extensão .dbc ou .dbf", path.string())));
}

Result<std::unique_ptr<TableStream>> TableStream::Make(TableFormat format, dbf::RecordBatchSink& batches,
                                                       std::optional<std::int64_t> max_batch_rows) {
  std::unique_ptr<TableStream> stream(new TableStream(batches, max_batch_rows));
  if (format == TableFormat::kDbc) {
    auto decompressor = blast::DbcDecompressor::Shared();
    // Only a .dbc stream can fail to be made; a DBF stream has no setup step.
    if (!decompressor) return Fail(std::move(decompressor.error()));
    stream->dbc_.emplace(**decompressor);
  }
  return stream;
}

Status TableStream::Feed(std::span<const std::uint8_t> bytes) {
  // Counts the bytes as given, compressed for .dbc, even when a piece completes no record.
  input_bytes_ += bytes.size();
  return dbc_ ? dbc_->Feed(bytes, dbf_) : dbf_.Write(bytes);
}

Status TableStream::Finish() {
  if (dbc_) {
    // Stops at the container's error, so the DBF reader is never asked to finish a table whose
    // tail never arrived.
    if (Status unpacked = dbc_->Finish(dbf_); !unpacked) return unpacked;
  }
  return dbf_.Finish();
}

}  // namespace zelnora
