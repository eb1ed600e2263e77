#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace arrow {
class RecordBatch;
class RecordBatchReader;
}  // namespace arrow

namespace parquet::arrow {
class FileReader;
}

namespace zelnora::sources {

/// The most rows one batch read from a Parquet payload holds, so a large
/// file is mapped a slice at a time and never held decoded as a whole.
inline constexpr std::int64_t kParquetBatchRows = 1024;

/// True when `payload` begins with the Parquet magic bytes "PAR1".
bool StartsLikeParquet(std::span<const std::uint8_t> payload) noexcept;

/// Where reading a Parquet payload failed, with the reader's own text.
struct ParquetFailure {
  enum class Stage { kFooter, kReader, kBatch };
  Stage stage;
  std::string reason;
};

/// The batches of a Parquet payload, all row groups and all columns, in
/// file order. Borrows the payload for its whole life.
class ParquetBatches {
 public:
  static std::expected<ParquetBatches, ParquetFailure> Open(std::span<const std::uint8_t> payload);

  ParquetBatches(ParquetBatches&&) noexcept;
  ParquetBatches& operator=(ParquetBatches&&) noexcept;
  ~ParquetBatches();

  /// The next batch of at most `kParquetBatchRows` rows, or nullptr after
  /// the last one.
  std::expected<std::shared_ptr<arrow::RecordBatch>, ParquetFailure> Next();

  int num_columns() const;

 private:
  ParquetBatches(std::unique_ptr<parquet::arrow::FileReader> file,
                 std::unique_ptr<arrow::RecordBatchReader> batches);

  // The batch reader reads through the file reader, which must outlive it.
  std::unique_ptr<parquet::arrow::FileReader> file_;
  std::unique_ptr<arrow::RecordBatchReader> batches_;
};

}  // namespace zelnora::sources
