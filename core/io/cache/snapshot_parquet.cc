/*
 * Writes snapshot batches as an uncompressed Parquet file and reads such files back from memory.
 * WriteSnapshotParquet opens the file exclusively, wraps its descriptor in HashingFileSink and
 * hands the batches to the Parquet writer as one table. The sink hashes and counts every byte it
 * is given, so the checksum and the size come from the single write pass, and its Close syncs the
 * file to disk. On failure, WriteFailure prefers the sink's saved error number over Arrow's
 * message. Both readers go through OpenReader: ReadSnapshotShape looks only at the footer, while
 * ReadSnapshotParquet decodes every row into one batch.
 */
#include "io/cache/snapshot_parquet.h"

#include <arrow/buffer.h>
#include <arrow/io/interfaces.h>
#include <arrow/io/memory.h>
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <parquet/arrow/reader.h>
#include <parquet/arrow/writer.h>
#include <parquet/properties.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/sha256.h"
#include "io/system_error_text.h"

namespace zelnora {
namespace {

// Rows per row group; WriteTable below gets the same value, so a table of 2,500,000 rows is cut
// into groups of 1,048,576, 1,048,576 and 402,848.
constexpr std::int64_t kMaxRowGroupRows = 1'048'576;
constexpr std::int64_t kDataPageBytes = 1 << 20;
constexpr std::int64_t kDataPageRows = 20'000;
constexpr std::int64_t kDictionaryPageBytes = 1 << 20;
constexpr std::int64_t kWriteBatchValues = 1'024;

// Every snapshot file is written with these settings. A data page closes at 1 MiB or at 20,000
// rows, whichever comes first.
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

// A file written through its descriptor: the bytes are hashed on their way
// out, so the checksum needs no second pass, and a failure keeps its error
// number, so that the cause can be told in the user's language.
class HashingFileSink final : public arrow::io::OutputStream {
 public:
  explicit HashingFileSink(int descriptor) : descriptor_(descriptor) {}
  ~HashingFileSink() override {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  arrow::Status Write(const void* data, std::int64_t nbytes) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The whole chunk is hashed once, up front, because the loop below may hand it to write() in
    // several shorter pieces.
    hash_.Update(std::span(bytes, static_cast<std::size_t>(nbytes)));
    while (nbytes > 0) {
      const ssize_t written = ::write(descriptor_, bytes, static_cast<std::size_t>(nbytes));
      if (written < 0) {
        // A write interrupted by a signal is retried with the same pointer and count.
        if (errno == EINTR) continue;
        return Failed(errno);
      }
      bytes += written;
      nbytes -= written;
      // position_ counts only the bytes the system accepted; Tell reports it to the writer, and it
      // becomes the final size.
      position_ += written;
    }
    return arrow::Status::OK();
  }

  /// Flushes the file to the disk and closes it.
  arrow::Status Close() override {
    if (descriptor_ < 0) return arrow::Status::OK();
    // errno is taken right after fsync, before close can overwrite it. The descriptor is closed
    // even when the sync failed, and a sync error is reported ahead of a close error.
    const bool synced = ::fsync(descriptor_) == 0;
    const int sync_error = errno;
    // Setting descriptor_ to -1 makes the destructor and any second Close do nothing.
    const bool closed = ::close(std::exchange(descriptor_, -1)) == 0;
    if (!synced) return Failed(sync_error);
    if (!closed) return Failed(errno);
    return arrow::Status::OK();
  }

  bool closed() const override { return descriptor_ < 0; }
  arrow::Result<std::int64_t> Tell() const override { return position_; }

  // Meant to be called after Close, to get the checksum of every byte Write received.
  std::string FinishHash() { return hash_.FinishHex(); }
  std::error_code failure() const { return failure_; }

 private:
  // Keeps the error number for WriteFailure and gives Arrow an IOError with the system's text.
  arrow::Status Failed(int error_number) {
    failure_ = std::error_code(error_number, std::generic_category());
    return arrow::Status::IOError(failure_.message());
  }

  int descriptor_;
  std::int64_t position_ = 0;
  Sha256Stream hash_;
  std::error_code failure_;
};

CoreError WriteFailure(const std::filesystem::path& path, const HashingFileSink& sink, const arrow::Status& status) {
  // A recorded error number means the file system failed (for example ENOSPC), and that cause is
  // translated. Otherwise the Parquet library itself refused the data, and its message is passed
  // on.
  if (sink.failure()) return CoreError::Cache(fmt::format("{}: {}", path.string(), DescribeSystemError(sink.failure())));
  return CoreError::Cache(fmt::format("{}: o gravador Parquet recusou os dados: {}", path.string(), status.message()));
}

Result<std::unique_ptr<parquet::arrow::FileReader>> OpenReader(const std::shared_ptr<arrow::Buffer>& file) {
  auto reader = parquet::arrow::OpenFile(std::make_shared<arrow::io::BufferReader>(file), arrow::default_memory_pool());
  if (!reader.ok()) return Fail(CoreError::Decoding(reader.status().message()));
  return std::move(*reader);
}

}  // namespace

Result<WrittenSnapshot> WriteSnapshotParquet(const std::filesystem::path& path,
                                             const std::shared_ptr<arrow::Schema>& schema,
                                             const std::vector<std::shared_ptr<arrow::RecordBatch>>& batches) {
  // O_EXCL makes an existing file at path fail here with EEXIST instead of being overwritten.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return Fail(CoreError::Cache(
        fmt::format("{}: {}", path.string(), DescribeSystemError(std::error_code(errno, std::generic_category())))));
  }
  // From here the sink owns the descriptor, and its destructor closes it on every early return,
  // including failures before Close.
  auto sink = std::make_shared<HashingFileSink>(descriptor);
  // The table shares the batches' arrays; it only lets the writer cut row
  // groups at the fixed length.
  auto table = arrow::Table::FromRecordBatches(schema, batches);
  if (!table.ok()) return Fail(WriteFailure(path, *sink, table.status()));
  auto writer = parquet::arrow::FileWriter::Open(*schema, arrow::default_memory_pool(), sink,
                                                 SnapshotWriterProperties());
  if (!writer.ok()) return Fail(WriteFailure(path, *sink, writer.status()));
  // Passing kMaxRowGroupRows cuts row groups at the fixed length, however the batches were sized.
  if (const arrow::Status written = (*writer)->WriteTable(**table, kMaxRowGroupRows); !written.ok()) {
    return Fail(WriteFailure(path, *sink, written));
  }
  // The writer's Close writes the footer through the sink. Only after that does the sink's own
  // Close sync and close the file, so the footer is on disk before success is returned.
  if (const arrow::Status closed = (*writer)->Close(); !closed.ok()) return Fail(WriteFailure(path, *sink, closed));
  if (const arrow::Status closed = sink->Close(); !closed.ok()) return Fail(WriteFailure(path, *sink, closed));
  // Tell on this sink only returns position_, so it cannot fail and is read without a check.
  const auto size = sink->Tell();
  return WrittenSnapshot{sink->FinishHash(), static_cast<std::uint64_t>(*size)};
}

Result<SnapshotFileShape> ReadSnapshotShape(const std::shared_ptr<arrow::Buffer>& file) {
  Result<std::unique_ptr<parquet::arrow::FileReader>> reader = OpenReader(file);
  if (!reader) return Fail(std::move(reader.error()));
  std::shared_ptr<arrow::Schema> schema;
  if (const arrow::Status read = (*reader)->GetSchema(&schema); !read.ok()) {
    return Fail(CoreError::Decoding(read.message()));
  }
  // The row count comes from the footer metadata, so no column data is decoded.
  return SnapshotFileShape{std::move(schema), (*reader)->parquet_reader()->metadata()->num_rows()};
}

Result<std::shared_ptr<arrow::RecordBatch>> ReadSnapshotParquet(const std::shared_ptr<arrow::Buffer>& file) {
  Result<std::unique_ptr<parquet::arrow::FileReader>> reader = OpenReader(file);
  if (!reader) return Fail(std::move(reader.error()));
  auto table = (*reader)->ReadTable();
  if (!table.ok()) return Fail(CoreError::Decoding(table.status().message()));
  // A file with no rows is handled on its own and returns an empty batch carrying the table's
  // schema.
  if ((*table)->num_rows() == 0) {
    auto empty = arrow::RecordBatch::MakeEmpty((*table)->schema());
    if (!empty.ok()) return Fail(CoreError::Decoding(empty.status().message()));
    return *empty;
  }
  // The table's chunks are combined into a single batch, because the header promises one batch for
  // the whole file.
  auto batch = (*table)->CombineChunksToBatch(arrow::default_memory_pool());
  if (!batch.ok()) return Fail(CoreError::Decoding(batch.status().message()));
  return *batch;
}

}  // namespace zelnora
