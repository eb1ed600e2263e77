#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <optional>
#include <vector>

#include "base/error.h"
#include "codecs/byte_sink.h"

namespace arrow {
class RecordBatch;
class Schema;
}  // namespace arrow

namespace zelnora::dbf {

/// Takes the record batches a decoding stage produces, in order.
class RecordBatchSink {
 public:
  virtual ~RecordBatchSink() = default;
  virtual Status Accept(std::shared_ptr<arrow::RecordBatch> batch) = 0;
};

struct DbfHeader;
class ColumnDecoder;

/// Decodes a DBF file that arrives in pieces (a `ByteSink`) into record
/// batches of at most `max_batch_rows` rows, all with one schema, handed to
/// `batches` as each fills; the last, possibly shorter, when the file is
/// finished, and one without rows for a table without live records. Holds
/// the header while it arrives, the part of a record a piece ends with and
/// the batch being filled. The batches together are exactly what `ReadDbf`
/// returns for the whole file, and the failures are the same: a table that
/// ends before its declared records fails when it is finished, after the
/// batches of the records it held.
class DbfStreamReader final : public ByteSink {
 public:
  /// Rows of a batch when not told otherwise: 64 Ki, fewer for records so
  /// long that these would exceed 16 MiB of the file.
  static std::int64_t DefaultBatchRows(std::uint16_t record_length) noexcept;

  /// Without `max_batch_rows`, `DefaultBatchRows` of the file's records.
  /// `file_size`, when known, bounds what a batch reserves by the records
  /// the file can hold, whatever its header declares.
  explicit DbfStreamReader(RecordBatchSink& batches, std::optional<std::int64_t> max_batch_rows = std::nullopt,
                           std::optional<std::uint64_t> file_size = std::nullopt);
  ~DbfStreamReader() override;

  Status Write(std::span<const std::uint8_t> bytes) override;
  Status Finish();

  /// Once the header has arrived: the number of fields and the live rows
  /// decoded so far.
  std::int64_t num_columns() const noexcept;
  std::int64_t num_rows() const noexcept { return rows_; }

 private:
  Status TakeHeader(std::span<const std::uint8_t>& bytes);
  Status TakeRecords(std::span<const std::uint8_t> bytes);
  Status DecodeRecords(const std::uint8_t* records, std::size_t count);
  Status AppendLive();
  Status EmitBatch();

  RecordBatchSink& batches_;
  std::optional<std::int64_t> max_batch_rows_;
  std::optional<std::uint64_t> file_size_;
  std::uint64_t received_ = 0;
  std::vector<std::uint8_t> head_;
  std::unique_ptr<DbfHeader> header_;
  std::shared_ptr<arrow::Schema> schema_;
  std::vector<std::unique_ptr<ColumnDecoder>> decoders_;
  std::vector<std::uint8_t> partial_record_;
  std::vector<const std::uint8_t*> live_;
  std::uint64_t records_seen_ = 0;
  std::int64_t batch_rows_ = 0;
  std::int64_t rows_ = 0;
  bool batch_reserved_ = false;
  bool emitted_ = false;
};

/// Decodes the bytes of a whole DBF file into one record batch: one nullable
/// column per field, typed by the field's kind, one row per live (not
/// deleted) record of those the header declares. Values that do not parse
/// become nulls. Fails with a `Decoding` error when the header is unusable,
/// when the input holds fewer whole records than the header declares, or
/// when the batch cannot be built.
Result<std::shared_ptr<arrow::RecordBatch>> ReadDbf(std::span<const std::uint8_t> bytes);

}  // namespace zelnora::dbf
