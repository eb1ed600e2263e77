#include "codecs/blast/dbc_stream.h"

#include <fmt/format.h>

#include <algorithm>

#include "codecs/blast/dbc_decompressor.h"
#include "codecs/little_endian.h"

namespace zelnora::blast {
namespace {

// Layout of the container: the DBF header, whose size is stored at offset 8,
// then four checksum bytes, then the compressed record area.
constexpr std::size_t kMinimumFileSize = 14;
constexpr std::size_t kHeaderSizeOffset = 8;
constexpr std::size_t kMinimumHeaderSize = 32;
constexpr std::size_t kChecksumSize = 4;
constexpr std::uint8_t kHeaderTerminator = 0x0D;
// Fields of the DBF header that size its record area.
constexpr std::size_t kRecordCountOffset = 4;
constexpr std::size_t kRecordLengthOffset = 10;
// After its records a DBF file holds a one-byte end-of-file marker; some
// writers leave a little more. Anything beyond this is not a table.
constexpr std::uint64_t kRecordAreaSlack = 64 * 1024;

CoreError TooShort(std::uint64_t size) {
  return CoreError::Decompression(fmt::format(
      "Arquivo .dbc inválido ou truncado: possui apenas {} bytes (mínimo exigido: {})", size, kMinimumFileSize));
}

}  // namespace

std::uint64_t DbcStream::output_bytes() const noexcept {
  if (!records_) return 0;
  return header_size_ + records_->produced();
}

// Takes header and checksum bytes from the front of `bytes` until both are
// complete; then the header goes to the sink and the record area starts.
Status DbcStream::Collect(std::span<const std::uint8_t>& bytes, ByteSink& sink) {
  // The header size is judged once the smallest possible file has arrived,
  // so that a file too short to be one is reported as such.
  const std::size_t wanted = header_size_ == 0 ? kMinimumFileSize : header_size_ + kChecksumSize;
  const std::size_t taken = std::min(bytes.size(), wanted - std::min(wanted, head_.size()));
  head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  bytes = bytes.subspan(taken);
  if (head_.size() < wanted) return {};
  if (header_size_ == 0) {
    header_size_ = ReadLittleEndian16(&head_[kHeaderSizeOffset]);
    if (header_size_ < kMinimumHeaderSize) {
      return Fail(CoreError::Decompression(fmt::format(
          "Tamanho do cabeçalho DBF inválido: {} bytes (mínimo esperado: {} bytes)", header_size_, kMinimumHeaderSize)));
    }
    return Collect(bytes, sink);
  }
  // The last header byte is rebuilt as the terminator: some publishers
  // store another value there, which DBF readers would take for a field
  // descriptor.
  head_[header_size_ - 1] = kHeaderTerminator;
  if (Status written = sink.Write(std::span(head_).first(header_size_)); !written) return written;
  declared_count_ = ReadLittleEndian32(&head_[kRecordCountOffset]);
  declared_length_ = ReadLittleEndian16(&head_[kRecordLengthOffset]);
  // At most 2^32 records of 2^16 bytes: no overflow in 64 bits.
  max_record_bytes_ = std::uint64_t{declared_count_} * declared_length_ + kRecordAreaSlack;
  records_.emplace(decompressor_.tables(), max_record_bytes_);
  head_ = {};
  return {};
}

Status DbcStream::Check(Result<ExplodeEnd> end) const {
  if (!end) return Fail(std::move(end.error()));
  if (*end != ExplodeEnd::kBoundExceeded) return {};
  // A stream that expands beyond its declared table is damaged or hostile:
  // left unbounded, a few megabytes could claim gigabytes of memory.
  return Fail(CoreError::Decompression(fmt::format(
      "Os registros descomprimidos excedem o que o cabeçalho DBF declara: {} {} de {} bytes (limite de {} bytes, "
      "com folga para o fim do arquivo). O arquivo .dbc está corrompido; baixe-o novamente",
      declared_count_, declared_count_ == 1 ? "registro" : "registros", declared_length_, max_record_bytes_)));
}

Status DbcStream::Feed(std::span<const std::uint8_t> bytes, ByteSink& sink) {
  input_bytes_ += bytes.size();
  if (!records_) {
    if (Status collected = Collect(bytes, sink); !collected) return collected;
    if (!records_ || bytes.empty()) return {};
  }
  return Check(records_->Feed(bytes, sink));
}

Status DbcStream::Finish(ByteSink& sink) {
  if (input_bytes_ < kMinimumFileSize) return Fail(TooShort(input_bytes_));
  if (!records_) {
    return Fail(CoreError::Decompression(
        fmt::format("Inconsistência de cabeçalho DBC: header_size ({}) + 4 excede o tamanho total ({})", header_size_,
                    input_bytes_)));
  }
  return Check(records_->Finish(sink));
}

}  // namespace zelnora::blast
