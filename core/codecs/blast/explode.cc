#include "codecs/blast/explode.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <fmt/format.h>

namespace zelnora::blast {
namespace {

// The window of the format: matches reach at most this far back.
constexpr std::size_t kWindowSize = 4096;
// Room kept free after the write position before each token: the longest
// match plus the over-copy of the word-wise match copy.
constexpr std::size_t kTokenSlack = kExplodeHeadroom / 2;
// The window, a block of fresh bytes and the room the last token may take.
constexpr std::size_t kBufferBytes = kWindowSize + ExplodeStream::kBlockBytes + 2 * kTokenSlack;
// A token is decoded only while the input holds this many bytes beyond the
// bit buffer, or is complete: a refill then yields the bits of any token,
// so running short of bits means the stream truly ended.
constexpr std::size_t kLookaheadBytes = sizeof(std::uint64_t);
// Bounds are kept well below the size type's limit, so that adding the
// slack to one never wraps.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max() / 4;
// The longest token (flag, 13-bit length code, 8 extra bits, 13-bit
// distance code, 6 low bits) fits in the bits a refill guarantees.
static_assert(1 + kMaxCodeLength + 8 + kMaxCodeLength + 6 <= BitReader::kRefillGuarantee);

CoreError DistanceError(std::uint32_t distance, std::uint64_t produced) {
  return CoreError::Decompression(
      fmt::format("Distância de repetição ({}) ultrapassa o início do histórico gravado ({})", distance, produced));
}

// Copies a match that may overlap the bytes it produces (distance < length),
// byte for byte as if each byte were emitted before the next is read. May
// write up to 15 bytes past `length`, which the token slack allows.
inline void CopyMatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length) {
  const std::uint8_t* from = out - distance;
  if (distance >= 2 * sizeof(std::uint64_t)) {
    // Records repeat at distances of a record length or more: 16 bytes a
    // step, each read at least 16 behind what it writes.
    for (std::uint32_t done = 0; done < length; done += 2 * sizeof(std::uint64_t)) {
      std::memcpy(out + done, from + done, 2 * sizeof(std::uint64_t));
    }
  } else if (distance >= sizeof(std::uint64_t)) {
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

}  // namespace

ExplodeStream::ExplodeStream(const ExplodeTables& tables, std::uint64_t max_bytes)
    : literal_(&tables.literal),
      length_(&tables.length),
      distance_(&tables.distance),
      max_bytes_(std::min(max_bytes, kUnbounded)) {}

ExplodeStream::~ExplodeStream() = default;
ExplodeStream::ExplodeStream(ExplodeStream&&) noexcept = default;
ExplodeStream& ExplodeStream::operator=(ExplodeStream&&) noexcept = default;

Result<ExplodeEnd> ExplodeStream::Feed(std::span<const std::uint8_t> input, ByteSink& sink) {
  if (ended_) return *ended_;
  // Input is decoded where it lies; only what a run leaves undecoded, a few
  // bytes, waits in `input_` for the next piece.
  if (input_.empty() && (header_read_ || input.size() >= 2)) return Run(input, false, sink);
  input_.insert(input_.end(), input.begin(), input.end());
  if (!header_read_ && input_.size() < 2) return ExplodeEnd::kNeedsInput;
  return Run(input_, false, sink);
}

Result<ExplodeEnd> ExplodeStream::Finish(ByteSink& sink) {
  if (ended_) return *ended_;
  if (!header_read_ && input_.size() < 2) {
    ended_ = ExplodeEnd::kComplete;
    return Fail(CoreError::Decompression("Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)"));
  }
  return Run(input_, true, sink);
}

// The decoding loop. The bit reader, the tables and the write positions are
// locals whose address never escapes, so they stay in registers although
// every byte written may alias any memory; they go back to the members when
// the run stops for more input.
Result<ExplodeEnd> ExplodeStream::Run(std::span<const std::uint8_t> input, bool final, ByteSink& sink) {
  // Any failure ends the stream; only running out of input keeps it open.
  ended_ = ExplodeEnd::kComplete;
  std::size_t start = 0;
  if (!header_read_) {
    const std::uint8_t literal_mode = input[0];
    if (literal_mode > 1) {
      return Fail(CoreError::Decompression(
          fmt::format("Flag de literais inválida no cabeçalho DCL: {} (esperado 0 ou 1)", literal_mode)));
    }
    const std::uint8_t dictionary_bits = input[1];
    if (dictionary_bits < 4 || dictionary_bits > 6) {
      return Fail(CoreError::Decompression(fmt::format(
          "Tamanho de dicionário inválido no cabeçalho DCL: {} (esperado entre 4 e 6)", dictionary_bits)));
    }
    header_read_ = true;
    coded_literals_ = literal_mode == 1;
    dictionary_bits_ = dictionary_bits;
    start = 2;
    try {
      buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
    } catch (const std::bad_alloc&) {
      return Fail(CoreError::Decompression("Memória insuficiente para descomprimir o fluxo PKWARE DCL"));
    }
    filled_ = kWindowSize;
  }

  BitReader reader(input.subspan(start), bits_, bit_count_);
  const HuffmanTable::Lookup literal_table = literal_->lookup();
  const HuffmanTable::Lookup length_table = length_->lookup();
  const HuffmanTable::Lookup distance_table = distance_->lookup();
  const bool coded_literals = coded_literals_;
  const unsigned dictionary_bits = dictionary_bits_;
  std::uint8_t* const window = buffer_.get();
  std::uint8_t* const fresh = window + kWindowSize;
  std::uint8_t* out = window + filled_;
  // One comparison per token serves both the block and the bound: the limit
  // is whichever comes first.
  const auto limit_of = [&] {
    return fresh + static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, max_bytes_ - produced_));
  };
  std::uint8_t* limit = limit_of();
  // Hands the fresh bytes to the sink and keeps the window before them.
  const auto flush = [&]() -> Status {
    const auto count = static_cast<std::size_t>(out - fresh);
    if (Status written = sink.Write({fresh, count}); !written) return written;
    produced_ += count;
    std::memmove(window, out - kWindowSize, kWindowSize);
    out = fresh;
    limit = limit_of();
    return {};
  };
  const auto bound_exceeded = [&] { return produced_ + static_cast<std::uint64_t>(out - fresh) > max_bytes_; };

  for (;;) {
    if (out > limit) {
      if (bound_exceeded()) return *(ended_ = ExplodeEnd::kBoundExceeded);
      if (Status flushed = flush(); !flushed) return Fail(std::move(flushed.error()));
    }
    if (!final && !reader.HasBytes(kLookaheadBytes)) {
      // Built before it replaces `input_`, which `input` may be.
      std::vector<std::uint8_t> rest(reader.next(), input.data() + input.size());
      input_ = std::move(rest);
      bits_ = reader.Peek();
      bit_count_ = reader.buffered();
      filled_ = static_cast<std::size_t>(out - window);
      ended_.reset();
      return ExplodeEnd::kNeedsInput;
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
    const std::uint64_t produced = produced_ + static_cast<std::uint64_t>(out - fresh);
    if (distance > produced) return Fail(DistanceError(distance, produced));
    // Only tables other than the fixed ones yield distances beyond the
    // window; the window would hold the byte a whole number of windows
    // closer.
    distance = ((distance - 1) & (kWindowSize - 1)) + 1;
    CopyMatch(out, distance, length);
    out += length;
  }
  if (bound_exceeded()) return *(ended_ = ExplodeEnd::kBoundExceeded);
  const auto count = static_cast<std::size_t>(out - fresh);
  if (Status written = sink.Write({fresh, count}); !written) return Fail(std::move(written.error()));
  produced_ += count;
  input_ = {};
  buffer_.reset();
  return ExplodeEnd::kComplete;
}

Result<ExplodeEnd> ExplodeAppend(std::span<const std::uint8_t> stream, const ExplodeTables& tables,
                                 std::vector<std::uint8_t>& output, std::size_t max_bytes) {
  const std::size_t start = output.size();
  const std::uint64_t bound = std::min<std::uint64_t>(max_bytes, kUnbounded);
  // The buffer may grow to the bound and the headroom a caller reserves,
  // and no further.
  AppendSink sink(output, start + static_cast<std::size_t>(bound) + kExplodeHeadroom);
  ExplodeStream exploder(tables, bound);
  Result<ExplodeEnd> end = exploder.Feed(stream, sink);
  if (end && *end == ExplodeEnd::kNeedsInput) end = exploder.Finish(sink);
  if (!end || *end != ExplodeEnd::kComplete) output.resize(start);
  return end;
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
