#include "codecs/dbf/reader.h"

#include <arrow/api.h>
#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/dbf/header.h"
#include "codecs/dbf/text.h"
#include "codecs/dbf/values.h"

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

arrow::Result<std::shared_ptr<arrow::RecordBatch>> DecodeRecords(const DbfHeader& header,
                                                                 std::span<const std::uint8_t> bytes) {
  // The caller checked that the input holds every declared record, so the
  // reservation is bounded by the input.
  const std::size_t record_length = header.record_length;
  const std::size_t record_count = header.record_count;

  arrow::FieldVector fields;
  std::vector<std::unique_ptr<ColumnDecoder>> decoders;
  for (const DbfField& field : header.fields) {
    Column column = ColumnFor(field);
    fields.push_back(arrow::field(field.name, std::move(column.type)));
    ARROW_RETURN_NOT_OK(column.decoder->Reserve(static_cast<std::int64_t>(record_count)));
    decoders.push_back(std::move(column.decoder));
  }

  const std::size_t block_records = std::max<std::size_t>(1, kBlockBytes / record_length);
  std::vector<const std::uint8_t*> live;
  live.reserve(std::min(block_records, record_count));
  std::int64_t rows = 0;
  const std::uint8_t* records = bytes.data() + header.header_size;
  for (std::size_t first = 0; first < record_count; first += block_records) {
    const std::size_t last = std::min(record_count, first + block_records);
    live.clear();
    for (std::size_t k = first; k < last; ++k) {
      const std::uint8_t* record = records + k * record_length;
      if (*record != '*') live.push_back(record);
    }
    for (const auto& decoder : decoders) ARROW_RETURN_NOT_OK(decoder->AppendBlock(live));
    rows += static_cast<std::int64_t>(live.size());
  }

  arrow::ArrayVector columns;
  for (const auto& decoder : decoders) {
    ARROW_ASSIGN_OR_RAISE(auto column, decoder->Finish());
    columns.push_back(std::move(column));
  }
  auto batch = arrow::RecordBatch::Make(arrow::schema(std::move(fields)), rows, std::move(columns));
  ARROW_RETURN_NOT_OK(batch->Validate());
  return batch;
}

}  // namespace

Result<std::shared_ptr<arrow::RecordBatch>> ReadDbf(std::span<const std::uint8_t> bytes) {
  auto header = ParseDbfHeader(bytes);
  if (!header) return Fail(header.error());
  // A batch is a set of columns; a table that declares no field has none.
  if (header->fields.empty()) {
    return Fail(AssemblyError("o DBF não declara nenhum campo e um RecordBatch precisa de ao menos uma coluna"));
  }
  // Bytes after the declared records (the end-of-file marker, or records
  // the count does not cover) are not part of the table.
  if (const std::size_t whole = (bytes.size() - header->header_size) / header->record_length;
      whole < header->record_count) {
    return Fail(TruncatedTableError(header->record_count, whole));
  }
  try {
    auto batch = DecodeRecords(*header, bytes);
    if (!batch.ok()) return Fail(AssemblyError(batch.status().ToString()));
    return std::move(batch).MoveValueUnsafe();
  } catch (const std::bad_alloc&) {
    return Fail(AssemblyError("memória insuficiente"));
  }
}

}  // namespace zelnora::dbf
