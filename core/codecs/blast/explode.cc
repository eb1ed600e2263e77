#include "codecs/blast/explode.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace zelnora::blast {
namespace {

// The window of the format is 4096 bytes; the whole output stays in memory,
// so matches copy straight from it instead of from a separate ring.
constexpr std::uint32_t kWindowSize = 4096;
// Room kept free after the write position before each token: the longest
// match plus the over-copy of the word-wise match copy.
constexpr std::size_t kTokenSlack = kExplodeHeadroom / 2;
// Positions are bounded well below the size type's limit, so that adding
// the slack to a bound never wraps.
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max() / 4;
// The longest token (flag, 13-bit length code, 8 extra bits, 13-bit
// distance code, 6 low bits) fits in the bits a refill guarantees.
static_assert(1 + kMaxCodeLength + 8 + kMaxCodeLength + 6 <= BitReader::kRefillGuarantee);

CoreError DistanceError(std::uint32_t distance, std::size_t produced) {
  return CoreError::Decompression(
      fmt::format("Distância de repetição ({}) ultrapassa o início do histórico gravado ({})", distance, produced));
}

// Copies a match that may overlap the bytes it produces (distance < length),
// byte for byte as if each byte were emitted before the next is read. May
// write up to 7 bytes past `length`, which the token slack allows.
inline void CopyMatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length) {
  const std::uint8_t* from = out - distance;
  if (distance >= sizeof(std::uint64_t)) {
    // Each word reads bytes at least 8 behind the ones it writes, all of
    // which are already final.
    for (std::uint32_t done = 0; done < length; done += sizeof(std::uint64_t)) {
      std::memcpy(out + done, from + done, sizeof(std::uint64_t));
    }
  } else if (distance == 1) {
    std::memset(out, out[-1], length);
  } else {
    for (std::uint32_t i = 0; i < length; ++i) out[i] = from[i];
  }
}

// Reads `n` (at most 32) bits that the last refill provided, or fails with
// the end-of-input error when the input has fewer.
inline bool TakeBits(BitReader& reader, unsigned n, std::uint32_t& value) {
  if (reader.buffered() < n) return false;
  value = static_cast<std::uint32_t>(reader.Peek() & ((std::uint64_t{1} << n) - 1));
  reader.Consume(n);
  return true;
}

// Decodes one Huffman symbol from the bits the last refill provided.
inline bool TakeSymbol(BitReader& reader, HuffmanTable::Lookup table, std::uint32_t& entry) {
  entry = table(reader.Peek());
  if (HuffmanTable::EntryLength(entry) > reader.buffered() || HuffmanTable::EntryOutcome(entry) != HuffmanTable::kSymbol) {
    return false;
  }
  reader.Consume(HuffmanTable::EntryLength(entry));
  return true;
}

// The decoding loop over the coded data `codes`. Writes into `output` from
// `start` on, growing it as needed but never beyond `bound` (a position in
// `output`) and the token slack; returns the end of the produced bytes,
// which lies past `bound` when the stream would produce more, the run then
// stopping at the first token that crossed it. The bit reader, the tables
// and the write positions are locals whose address never escapes, so they
// stay in registers although every byte written may alias any memory.
Result<std::size_t> Run(std::span<const std::uint8_t> codes, const ExplodeTables& tables, bool coded_literals,
                        unsigned dictionary_bits, std::vector<std::uint8_t>& output, std::size_t start,
                        std::size_t bound) {
  BitReader reader(codes);
  const HuffmanTable::Lookup literal_table = tables.literal.lookup();
  const HuffmanTable::Lookup length_table = tables.length.lookup();
  const HuffmanTable::Lookup distance_table = tables.distance.lookup();
  // One comparison per token serves both growing and the bound: the limit
  // is whichever comes first.
  const auto limit_of = [&output, bound] { return output.data() + std::min(output.size() - kTokenSlack, bound); };
  std::uint8_t* first = output.data() + start;
  std::uint8_t* out = first;
  std::uint8_t* limit = limit_of();
  for (;;) {
    if (out > limit) {
      const std::size_t position = static_cast<std::size_t>(out - output.data());
      if (position > bound) return position;
      std::size_t size = std::max(2 * output.size(), position + 2 * kTokenSlack);
      // Fill the capacity the caller reserved before reallocating.
      if (output.capacity() >= position + 2 * kTokenSlack) size = std::min(size, output.capacity());
      // Reserving first sets the capacity exactly: growing by resize alone
      // may double it past the bound.
      size = std::min(size, bound + 2 * kTokenSlack);
      output.reserve(size);
      output.resize(size);
      first = output.data() + start;
      out = output.data() + position;
      limit = limit_of();
    }
    reader.Refill();
    std::uint32_t value;
    if (!TakeBits(reader, 1, value)) return Fail(EndOfStreamError());

    if (value == 0) {
      if (coded_literals) {
        if (!TakeSymbol(reader, literal_table, value)) return Fail(HuffmanTable::EntryError(value, reader.buffered()));
        *out++ = static_cast<std::uint8_t>(HuffmanTable::EntrySymbol(value));
      } else {
        if (!TakeBits(reader, 8, value)) return Fail(EndOfStreamError(8, reader.buffered()));
        *out++ = static_cast<std::uint8_t>(value);
        // Plain literals come in runs; take those the buffer already holds
        // (at most six, well inside the token slack) without a refill.
        while (reader.buffered() >= 9 && (reader.Peek() & 1) == 0) {
          *out++ = static_cast<std::uint8_t>(reader.Peek() >> 1);
          reader.Consume(9);
        }
      }
      continue;
    }

    if (!TakeSymbol(reader, length_table, value)) return Fail(HuffmanTable::EntryError(value, reader.buffered()));
    const std::uint16_t length_symbol = HuffmanTable::EntrySymbol(value);
    if (length_symbol >= kLengthBase.size()) {
      return Fail(CoreError::Decompression("Símbolo de comprimento fora do limite"));
    }
    std::uint32_t length = kLengthBase[length_symbol];
    if (const unsigned extra_bits = kLengthExtraBits[length_symbol]; extra_bits > 0) {
      if (!TakeBits(reader, extra_bits, value)) return Fail(EndOfStreamError(extra_bits, reader.buffered()));
      length += value;
    }
    if (length == kEndOfStreamLength) break;

    const unsigned low_bits = length == 2 ? 2 : dictionary_bits;
    if (!TakeSymbol(reader, distance_table, value)) return Fail(HuffmanTable::EntryError(value, reader.buffered()));
    const std::uint32_t distance_symbol = HuffmanTable::EntrySymbol(value);
    if (!TakeBits(reader, low_bits, value)) return Fail(EndOfStreamError(low_bits, reader.buffered()));
    std::uint32_t distance = (distance_symbol << low_bits) + value + 1;
    const auto produced = static_cast<std::size_t>(out - first);
    if (distance > produced) return Fail(DistanceError(distance, produced));
    // Only tables other than the fixed ones yield distances beyond the
    // window; the window would hold the byte a whole number of windows
    // closer.
    distance = ((distance - 1) & (kWindowSize - 1)) + 1;
    CopyMatch(out, distance, length);
    out += length;
  }
  return static_cast<std::size_t>(out - output.data());
}

}  // namespace

Result<ExplodeEnd> ExplodeAppend(std::span<const std::uint8_t> stream, const ExplodeTables& tables,
                                 std::vector<std::uint8_t>& output, std::size_t max_bytes) {
  if (stream.size() < 2) {
    return Fail(CoreError::Decompression("Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)"));
  }
  const std::uint8_t literal_mode = stream[0];
  if (literal_mode > 1) {
    return Fail(CoreError::Decompression(
        fmt::format("Flag de literais inválida no cabeçalho DCL: {} (esperado 0 ou 1)", literal_mode)));
  }
  const std::uint8_t dictionary_bits = stream[1];
  if (dictionary_bits < 4 || dictionary_bits > 6) {
    return Fail(CoreError::Decompression(
        fmt::format("Tamanho de dicionário inválido no cabeçalho DCL: {} (esperado entre 4 e 6)", dictionary_bits)));
  }

  const std::size_t start = output.size();
  const std::size_t bound = start + std::min(max_bytes, kUnbounded - std::min(start, kUnbounded));
  // Writing goes through a resized buffer, trimmed to the produced bytes at
  // the end. It starts small and doubles (inside the reserved capacity
  // first), so a stream that fails early touches little memory.
  output.resize(start + 2 * kTokenSlack);
  const Result<std::size_t> end =
      Run(stream.subspan(2), tables, literal_mode == 1, dictionary_bits, output, start, bound);
  if (!end || *end > bound) {
    output.resize(start);
    if (!end) return Fail(end.error());
    return ExplodeEnd::kBoundExceeded;
  }
  output.resize(*end);
  return ExplodeEnd::kComplete;
}

Result<std::vector<std::uint8_t>> Explode(std::span<const std::uint8_t> stream, const ExplodeTables& tables) {
  std::vector<std::uint8_t> output;
  // Typical implode streams expand about threefold or more.
  output.reserve(std::min(3 * stream.size(), kMaxReserveHint));
  // Beyond what any stream can expand to: the run is not bounded.
  const Result<ExplodeEnd> end = ExplodeAppend(stream, tables, output, kUnbounded);
  if (!end) return Fail(end.error());
  return output;
}

}  // namespace zelnora::blast
