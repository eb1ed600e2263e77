#include "codecs/dbf/reader.h"

#include <arrow/api.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/dbf/header.h"
#include "codecs/dbf/text.h"
#include "codecs/dbf/values.h"
#include "codecs/little_endian.h"

namespace zelnora::dbf {
namespace {

// Records are decoded a block at a time, column by column: each column's
// loop knows its type, and the block stays in cache while every column
// reads it.
constexpr std::size_t kBlockBytes = 256 * 1024;

CoreError AssemblyError(std::string_view reason) {
  return CoreError::Decoding(fmt::format("Falha na criação do RecordBatch Apache Arrow a partir do DBF: {}", reason));
}

// Where one field's value lies inside every record; the header guarantees
// that it lies within the record length.
struct ValueSlot {
  std::size_t offset;
  std::size_t length;

  std::string_view In(const std::uint8_t* record) const noexcept {
    return {reinterpret_cast<const char*>(record) + offset, length};
  }
};

ValueSlot SlotOf(const DbfField& field) { return {static_cast<std::size_t>(field.offset + 1), field.length}; }

// A table that ends before the records its header declares has lost rows;
// reading what is left would pass a part for the whole.
CoreError TruncatedTableError(std::uint32_t declared, std::size_t whole) {
  return CoreError::Decoding(fmt::format(
      "Tabela DBF truncada: o cabeçalho declara {} {}, mas o arquivo contém apenas {} {}. O arquivo está "
      "incompleto; baixe-o novamente",
      declared, declared == 1 ? "registro" : "registros", whole, whole == 1 ? "completo" : "completos"));
}

}  // namespace

class ColumnDecoder {
 public:
  explicit ColumnDecoder(ValueSlot slot) : slot_(slot) {}
  virtual ~ColumnDecoder() = default;

  virtual arrow::Status Reserve(std::int64_t rows) = 0;
  /// Appends this column's value of each record in `records` (record starts).
  virtual arrow::Status AppendBlock(std::span<const std::uint8_t* const> records) = 0;
  virtual arrow::Result<std::shared_ptr<arrow::Array>> Finish() = 0;

 protected:
  ValueSlot slot_;
};

namespace {

// Integers, floats, dates and booleans: a parse function giving an optional
// value, stored in a builder with room reserved for the whole block.
template <typename Builder, auto kParse>
class FixedWidthDecoder final : public ColumnDecoder {
 public:
  using ColumnDecoder::ColumnDecoder;

  arrow::Status Reserve(std::int64_t rows) override { return builder_.Reserve(rows); }

  arrow::Status AppendBlock(std::span<const std::uint8_t* const> records) override {
    ARROW_RETURN_NOT_OK(builder_.Reserve(static_cast<std::int64_t>(records.size())));
    if (slot_.length == 0) return builder_.AppendNulls(static_cast<std::int64_t>(records.size()));
    for (const std::uint8_t* record : records) {
      if (const auto value = kParse(slot_.In(record))) {
        builder_.UnsafeAppend(*value);
      } else {
        builder_.UnsafeAppendNull();
      }
    }
    return arrow::Status::OK();
  }

  arrow::Result<std::shared_ptr<arrow::Array>> Finish() override { return builder_.Finish(); }

 private:
  Builder builder_;
};

class TextDecoder final : public ColumnDecoder {
 public:
  using ColumnDecoder::ColumnDecoder;

  arrow::Status Reserve(std::int64_t rows) override {
    ARROW_RETURN_NOT_OK(builder_.Reserve(rows));
    return ReserveText(rows);
  }

  arrow::Status AppendBlock(std::span<const std::uint8_t* const> records) override {
    const auto count = static_cast<std::int64_t>(records.size());
    ARROW_RETURN_NOT_OK(builder_.Reserve(count));
    if (slot_.length == 0) return builder_.AppendNulls(count);
    ARROW_RETURN_NOT_OK(ReserveText(count));
    for (const std::uint8_t* record : records) {
      const std::string_view text = DecodeDbfText(slot_.In(record), TrimmedSides::kEnd, scratch_);
      if (text.empty()) {
        builder_.UnsafeAppendNull();
      } else {
        // Checked append: text read as ISO-8859-1 takes more room in UTF-8
        // than its bytes, and a column may reach the string array's limit.
        ARROW_RETURN_NOT_OK(builder_.Append(text));
      }
    }
    return arrow::Status::OK();
  }

  arrow::Result<std::shared_ptr<arrow::Array>> Finish() override { return builder_.Finish(); }

 private:
  // Room for every value at its full width, without asking beyond what one
  // string array can hold: the limit is reported only if the data needs it.
  arrow::Status ReserveText(std::int64_t rows) {
    const std::int64_t room = builder_.value_data_capacity() - builder_.value_data_length();
    const std::int64_t wanted = rows * static_cast<std::int64_t>(slot_.length);
    const std::int64_t allowed = builder_.memory_limit() - builder_.value_data_length();
    const std::int64_t extra = std::min(wanted, allowed);
    return extra > room ? builder_.ReserveData(extra) : arrow::Status::OK();
  }

  arrow::StringBuilder builder_;
  std::string scratch_;
};

using IntegerDecoder = FixedWidthDecoder<arrow::Int64Builder, &ParseDbfInteger>;
using FloatDecoder = FixedWidthDecoder<arrow::DoubleBuilder, &ParseDbfFloat>;
using DateDecoder = FixedWidthDecoder<arrow::Date32Builder, &ParseDbfDate>;
using LogicalDecoder = FixedWidthDecoder<arrow::BooleanBuilder, &ParseDbfLogical>;

struct Column {
  std::shared_ptr<arrow::DataType> type;
  std::unique_ptr<ColumnDecoder> decoder;
};

Column ColumnFor(const DbfField& field) {
  const ValueSlot slot = SlotOf(field);
  switch (field.kind) {
    case DbfFieldKind::kNumeric:
      if (field.decimal_count == 0) return {arrow::int64(), std::make_unique<IntegerDecoder>(slot)};
      return {arrow::float64(), std::make_unique<FloatDecoder>(slot)};
    case DbfFieldKind::kFloat:
      return {arrow::float64(), std::make_unique<FloatDecoder>(slot)};
    case DbfFieldKind::kDate:
      return {arrow::date32(), std::make_unique<DateDecoder>(slot)};
    case DbfFieldKind::kLogical:
      return {arrow::boolean(), std::make_unique<LogicalDecoder>(slot)};
    case DbfFieldKind::kCharacter:
    case DbfFieldKind::kOther:
      break;
  }
  return {arrow::utf8(), std::make_unique<TextDecoder>(slot)};
}

// Holds the one batch a whole file decodes to.
class SingleBatch final : public RecordBatchSink {
 public:
  Status Accept(std::shared_ptr<arrow::RecordBatch> batch) override {
    batch_ = std::move(batch);
    return {};
  }
  std::shared_ptr<arrow::RecordBatch> batch_;
};

}  // namespace

std::int64_t DbfStreamReader::DefaultBatchRows(std::uint16_t record_length) noexcept {
  constexpr std::int64_t kRows = 64 * 1024;
  constexpr std::int64_t kBytes = 16 * 1024 * 1024;
  return std::clamp<std::int64_t>(kBytes / std::max<std::int64_t>(1, record_length), 1, kRows);
}

DbfStreamReader::DbfStreamReader(RecordBatchSink& batches, std::optional<std::int64_t> max_batch_rows,
                                 std::optional<std::uint64_t> file_size)
    : batches_(batches), max_batch_rows_(max_batch_rows), file_size_(file_size) {}

DbfStreamReader::~DbfStreamReader() = default;

std::int64_t DbfStreamReader::num_columns() const noexcept {
  return header_ ? static_cast<std::int64_t>(header_->fields.size()) : 0;
}

Status DbfStreamReader::Write(std::span<const std::uint8_t> bytes) {
  received_ += bytes.size();
  try {
    if (!header_) {
      if (Status taken = TakeHeader(bytes); !taken) return taken;
      if (!header_) return {};
    }
    return TakeRecords(bytes);
  } catch (const std::bad_alloc&) {
    return Fail(AssemblyError("memória insuficiente"));
  }
}

// Takes header bytes from the front of `bytes` until the whole header is
// in; then the columns are set up.
Status DbfStreamReader::TakeHeader(std::span<const std::uint8_t>& bytes) {
  constexpr std::size_t kFixedHeaderSize = 32;
  // The fixed part first, then the rest of the header it sizes.
  for (;;) {
    const std::size_t wanted =
        head_.size() < kFixedHeaderSize ? kFixedHeaderSize : ReadLittleEndian16(&head_[8]);
    // A header size below the fixed part is reported once the file's size
    // is known, as for a whole file.
    if (wanted < kFixedHeaderSize) {
      bytes = {};
      return {};
    }
    const std::size_t taken = std::min(bytes.size(), wanted - std::min(wanted, head_.size()));
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    bytes = bytes.subspan(taken);
    if (head_.size() < wanted) return {};
    if (wanted != kFixedHeaderSize || ReadLittleEndian16(&head_[8]) == kFixedHeaderSize) break;
  }

  auto header = ParseDbfHeader(head_);
  if (!header) return Fail(header.error());
  // A batch is a set of columns; a table that declares no field has none.
  if (header->fields.empty()) {
    return Fail(AssemblyError("o DBF não declara nenhum campo e um RecordBatch precisa de ao menos uma coluna"));
  }
  arrow::FieldVector fields;
  for (const DbfField& field : header->fields) {
    Column column = ColumnFor(field);
    fields.push_back(arrow::field(field.name, std::move(column.type)));
    decoders_.push_back(std::move(column.decoder));
  }
  schema_ = arrow::schema(std::move(fields));
  if (!max_batch_rows_) max_batch_rows_ = DefaultBatchRows(header->record_length);
  header_ = std::make_unique<DbfHeader>(std::move(*header));
  head_ = {};
  return {};
}

// Records are decoded where they lie in `bytes`; only one a piece cuts in
// two is copied, once whole.
Status DbfStreamReader::TakeRecords(std::span<const std::uint8_t> bytes) {
  const std::size_t record_length = header_->record_length;
  if (!partial_record_.empty()) {
    const std::size_t taken = std::min(bytes.size(), record_length - partial_record_.size());
    partial_record_.insert(partial_record_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    bytes = bytes.subspan(taken);
    if (partial_record_.size() < record_length) return {};
    if (Status decoded = DecodeRecords(partial_record_.data(), 1); !decoded) return decoded;
    partial_record_.clear();
  }
  // Bytes after the declared records (the end-of-file marker, or records
  // the count does not cover) are not part of the table.
  const std::uint64_t missing = header_->record_count - records_seen_;
  const auto whole = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() / record_length, missing));
  if (Status decoded = DecodeRecords(bytes.data(), whole); !decoded) return decoded;
  if (records_seen_ < header_->record_count) {
    const auto rest = bytes.subspan(whole * record_length);
    partial_record_.assign(rest.begin(), rest.end());
  }
  return {};
}

// Live records are decoded a block at a time, column by column: each
// column's loop knows its type, and the block stays in cache while every
// column reads it.
Status DbfStreamReader::DecodeRecords(const std::uint8_t* records, std::size_t count) {
  constexpr std::size_t kBlockBytes = 256 * 1024;
  const std::size_t record_length = header_->record_length;
  const std::size_t block_records = std::max<std::size_t>(1, kBlockBytes / record_length);
  for (std::size_t k = 0; k < count; ++k) {
    if (!batch_reserved_) {
      // Room for the rest of the table, at most a batch, and never more
      // records than the file can hold.
      std::uint64_t rows = std::min<std::uint64_t>(*max_batch_rows_, header_->record_count - records_seen_ - k);
      if (file_size_) {
        const std::uint64_t holds = (*file_size_ - std::min<std::uint64_t>(*file_size_, header_->header_size)) /
                                    record_length;
        rows = std::min(rows, holds - std::min(holds, records_seen_ + k));
      }
      for (const auto& decoder : decoders_) {
        if (auto reserved = decoder->Reserve(static_cast<std::int64_t>(rows)); !reserved.ok()) {
          return Fail(AssemblyError(reserved.ToString()));
        }
      }
      batch_reserved_ = true;
    }
    const std::uint8_t* record = records + k * record_length;
    if (*record != '*') live_.push_back(record);
    if (batch_rows_ + static_cast<std::int64_t>(live_.size()) == *max_batch_rows_ || live_.size() == block_records) {
      if (Status appended = AppendLive(); !appended) return appended;
    }
  }
  if (Status appended = AppendLive(); !appended) return appended;
  records_seen_ += count;
  return {};
}

// Hands the live records collected so far to every column, and the batch
// on once it is full.
Status DbfStreamReader::AppendLive() {
  if (live_.empty()) return {};
  for (const auto& decoder : decoders_) {
    if (auto appended = decoder->AppendBlock(live_); !appended.ok()) return Fail(AssemblyError(appended.ToString()));
  }
  batch_rows_ += static_cast<std::int64_t>(live_.size());
  live_.clear();
  if (batch_rows_ == *max_batch_rows_) return EmitBatch();
  return {};
}

Status DbfStreamReader::EmitBatch() {
  arrow::ArrayVector columns;
  for (const auto& decoder : decoders_) {
    auto column = decoder->Finish();
    if (!column.ok()) return Fail(AssemblyError(column.status().ToString()));
    columns.push_back(*std::move(column));
  }
  auto batch = arrow::RecordBatch::Make(schema_, batch_rows_, std::move(columns));
  if (auto valid = batch->Validate(); !valid.ok()) return Fail(AssemblyError(valid.ToString()));
  rows_ += batch_rows_;
  batch_rows_ = 0;
  batch_reserved_ = false;
  emitted_ = true;
  return batches_.Accept(std::move(batch));
}

Status DbfStreamReader::Finish() {
  try {
    if (!header_) {
      // The header never completed: the whole-file checks say why, as the
      // header is shorter than it declares.
      auto header = ParseDbfHeader(head_, received_);
      return Fail(header ? AssemblyError("cabeçalho incompleto") : std::move(header.error()));
    }
    // A table that ends before the records its header declares has lost
    // rows; reading what is left would pass a part for the whole.
    if (records_seen_ < header_->record_count) return Fail(TruncatedTableError(header_->record_count, records_seen_));
    if (batch_rows_ > 0 || !emitted_) return EmitBatch();
    return {};
  } catch (const std::bad_alloc&) {
    return Fail(AssemblyError("memória insuficiente"));
  }
}

Result<std::shared_ptr<arrow::RecordBatch>> ReadDbf(std::span<const std::uint8_t> bytes) {
  SingleBatch whole;
  DbfStreamReader reader(whole, std::numeric_limits<std::int64_t>::max(), bytes.size());
  if (Status written = reader.Write(bytes); !written) return Fail(std::move(written.error()));
  if (Status finished = reader.Finish(); !finished) return Fail(std::move(finished.error()));
  return std::move(whole.batch_);
}

}  // namespace zelnora::dbf
