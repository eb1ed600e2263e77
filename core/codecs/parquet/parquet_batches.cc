/*
 * Reads a Parquet payload in place as a series of Arrow record batches. Open wraps the payload's
 * bytes in a buffer without copying them, opens a file reader over it with batches capped at
 * kParquetBatchRows rows, and takes a record batch reader from that file reader. A failure at each
 * of these stages is reported with its own Stage and the Arrow status message. Next then pulls
 * batches one at a time until the reader yields null, so the payload must stay alive and unchanged
 * for the whole life of the object.
 */
#include "codecs/parquet/parquet_batches.h"

#include <arrow/buffer.h>
#include <arrow/io/memory.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <parquet/arrow/reader.h>
#include <parquet/properties.h>

#include <algorithm>
#include <array>
#include <utility>

namespace zelnora::sources {
namespace {

constexpr std::array<std::uint8_t, 4> kParquetMagic = {'P', 'A', 'R', '1'};

// Keeps only the status message text; the Arrow status code itself is dropped.
std::unexpected<ParquetFailure> Failed(ParquetFailure::Stage stage, const arrow::Status& status) {
  return std::unexpected(ParquetFailure{stage, status.message()});
}

}  // namespace

// A payload shorter than four bytes is never taken for Parquet, and checking the size first keeps
// std::equal from reading past its end.
bool StartsLikeParquet(std::span<const std::uint8_t> payload) noexcept {
  return payload.size() >= kParquetMagic.size() &&
         std::equal(kParquetMagic.begin(), kParquetMagic.end(), payload.begin());
}

std::expected<ParquetBatches, ParquetFailure> ParquetBatches::Open(std::span<const std::uint8_t> payload) {
  // The payload is read in place: the buffer does not own the bytes.
  auto input = std::make_shared<arrow::io::BufferReader>(
      std::make_shared<arrow::Buffer>(payload.data(), static_cast<std::int64_t>(payload.size())));
  parquet::arrow::FileReaderBuilder builder;
  if (auto opened = builder.Open(std::move(input)); !opened.ok()) {
    // Opening parses the file's metadata, so a truncated or non-Parquet payload fails here.
    return Failed(ParquetFailure::Stage::kFooter, opened);
  }
  parquet::ArrowReaderProperties properties;
  // Without this cap the reader would choose its own batch size, and a batch could hold more rows
  // than kParquetBatchRows.
  properties.set_batch_size(kParquetBatchRows);
  auto file = builder.properties(properties)->Build();
  if (!file.ok()) return Failed(ParquetFailure::Stage::kReader, file.status());
  auto batches = (*file)->GetRecordBatchReader();
  if (!batches.ok()) return Failed(ParquetFailure::Stage::kReader, batches.status());
  return ParquetBatches(std::move(*file), std::move(*batches));
}

ParquetBatches::ParquetBatches(std::unique_ptr<parquet::arrow::FileReader> file,
                               std::unique_ptr<arrow::RecordBatchReader> batches)
    : file_(std::move(file)), batches_(std::move(batches)) {}

ParquetBatches::ParquetBatches(ParquetBatches&&) noexcept = default;
ParquetBatches& ParquetBatches::operator=(ParquetBatches&&) noexcept = default;
ParquetBatches::~ParquetBatches() = default;

std::expected<std::shared_ptr<arrow::RecordBatch>, ParquetFailure> ParquetBatches::Next() {
  std::shared_ptr<arrow::RecordBatch> batch;
  if (auto read = batches_->ReadNext(&batch); !read.ok()) return Failed(ParquetFailure::Stage::kBatch, read);
  // At the end of the stream ReadNext leaves batch null, and that null comes back as a success,
  // not as a failure.
  return batch;
}

// Read from the batch reader's schema, so the count is known before the first Next.
int ParquetBatches::num_columns() const { return batches_->schema()->num_fields(); }

}  // namespace zelnora::sources
