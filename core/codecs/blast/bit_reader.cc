/*
 * Implements the checked reads of BitReader. Each read refills the buffer only when it holds too
 * few bits, and reports the end of input as a Decompression error.
 */
#include "codecs/blast/bit_reader.h"

#include <fmt/format.h>

namespace zelnora::blast {

CoreError EndOfStreamError() { return CoreError::Decompression("Fim prematuro do fluxo binário"); }

CoreError EndOfStreamError(unsigned n, unsigned available) {
  return CoreError::Decompression(
      fmt::format("Fim prematuro do fluxo binário: necessários {} bits, disponíveis apenas {}", n, available));
}

Result<std::uint32_t> BitReader::ReadBit() {
  if (count_ == 0) Refill();
  if (count_ == 0) return Fail(EndOfStreamError());
  const auto bit = static_cast<std::uint32_t>(buffer_ & 1);
  Consume(1);
  return bit;
}

Result<std::uint32_t> BitReader::ReadBits(unsigned n) {
  if (n > kMaxReadBits) {
    return Fail(CoreError::Decompression(
        fmt::format("Leitura de bits excessiva solicitada: {} bits (máximo suportado: {})", n, kMaxReadBits)));
  }
  if (count_ < n) Refill();
  if (count_ < n) return Fail(EndOfStreamError(n, count_));
  // The 64-bit shift keeps the mask valid for n = 32. With n = 3 and low buffer bits 101, the
  // value is 5.
  const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
  Consume(n);
  return value;
}

}  // namespace zelnora::blast
