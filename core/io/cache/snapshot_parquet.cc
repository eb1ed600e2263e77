#include "io/cache/snapshot_parquet.h"

#include <arrow/io/file.h>
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <parquet/arrow/reader.h>
#include <parquet/arrow/writer.h>
#include <parquet/properties.h>

namespace zelnora {
namespace {

constexpr std::int64_t kMaxRowGroupRows = 1'048'576;
constexpr std::int64_t kDataPageBytes = 1 << 20;
constexpr std::int64_t kDataPageRows = 20'000;
constexpr std::int64_t kDictionaryPageBytes = 1 << 20;
constexpr std::int64_t kWriteBatchValues = 1'024;

std::shared_ptr<parquet::WriterProperties> SnapshotWriterProperties() {
  return parquet::WriterProperties::Builder()
      .compression(parquet::Compression::UNCOMPRESSED)
      ->max_row_group_length(kMaxRowGroupRows)
      ->data_pagesize(kDataPageBytes)
      ->max_rows_per_page(kDataPageRows)
      ->dictionary_pagesize_limit(kDictionaryPageBytes)
      ->write_batch_size(kWriteBatchValues)
      ->build();
}

}  // namespace

Status WriteSnapshotParquet(const std::filesystem::path& path, const arrow::RecordBatch& batch) {
  auto sink = arrow::io::FileOutputStream::Open(path.string());
  if (!sink.ok()) return Fail(CoreError::Io(sink.status().message()));
  // The table shares the batch's arrays; it only lets the writer cut row
  // groups at the fixed length.
  const std::shared_ptr<arrow::Table> table = arrow::Table::Make(batch.schema(), batch.columns(), batch.num_rows());
  auto writer = parquet::arrow::FileWriter::Open(*batch.schema(), arrow::default_memory_pool(), *sink,
                                                 SnapshotWriterProperties());
  if (!writer.ok()) return Fail(CoreError::Decoding(writer.status().message()));
  if (const arrow::Status written = (*writer)->WriteTable(*table, kMaxRowGroupRows); !written.ok()) {
    return Fail(written.IsIOError() ? CoreError::Io(written.message()) : CoreError::Decoding(written.message()));
  }
  if (const arrow::Status closed = (*writer)->Close(); !closed.ok()) return Fail(CoreError::Io(closed.message()));
  if (const arrow::Status closed = (*sink)->Close(); !closed.ok()) return Fail(CoreError::Io(closed.message()));
  return {};
}

Result<std::shared_ptr<arrow::RecordBatch>> ReadSnapshotParquet(const std::filesystem::path& path) {
  auto input = arrow::io::ReadableFile::Open(path.string());
  if (!input.ok()) return Fail(CoreError::Io(input.status().message()));
  auto reader = parquet::arrow::OpenFile(*input, arrow::default_memory_pool());
  if (!reader.ok()) return Fail(CoreError::Decoding(reader.status().message()));
  auto table = (*reader)->ReadTable();
  if (!table.ok()) return Fail(CoreError::Decoding(table.status().message()));
  if ((*table)->num_rows() == 0) return Fail(CoreError::Decoding("Arquivo Parquet vazio ou corrompido"));
  auto batch = (*table)->CombineChunksToBatch(arrow::default_memory_pool());
  if (!batch.ok()) return Fail(CoreError::Decoding(batch.status().message()));
  return *batch;
}

}  // namespace zelnora
