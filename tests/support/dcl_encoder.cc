/*
 * Encodes bytes into the implode stream that the blast decoder reads. DclStreamWriter starts with
 * two header bytes, then packs flag bits, canonical Huffman codes and extra bits, lowest bit
 * first. Implode looks for matches through hash chains and emits literals or matches, then the end
 * marker. MakeDbc places a DBF header, four filler bytes and such a stream together.
 */
#include "support/dcl_encoder.h"

#include <algorithm>
#include <stdexcept>

namespace zelnora::testing {
namespace {

struct CodeWord {
  std::uint32_t bits = 0;  // in stream order, first bit lowest
  unsigned length = 0;
};

// Canonical code of `symbol`: codes of one length are consecutive from
// `first`, and the stream carries them inverted, most significant bit first.
CodeWord CodeOf(const blast::HuffmanTable& table, std::uint16_t symbol) {
  const auto& count = table.count();
  const auto& symbols = table.symbols();
  std::int64_t first = 0;
  std::int64_t index = 0;
  // Walks code lengths in order; `index` is where this length's symbols start in `symbols`.
  for (unsigned length = 1; length <= blast::kMaxCodeLength; ++length) {
    for (std::int64_t j = 0; j < count[length]; ++j) {
      if (symbols[static_cast<std::size_t>(index + j)] != symbol) continue;
      const std::int64_t code = first + j;
      CodeWord word{0, length};
      for (unsigned i = 0; i < length; ++i) {
        const std::uint32_t bit = static_cast<std::uint32_t>((code >> (length - 1 - i)) & 1);
        // Bits are inverted and reversed: code 01 of length 2 goes out as 1 then 0, giving bits =
        // 0b01.
        word.bits |= (1 - bit) << i;
      }
      return word;
    }
    index += count[length];
    // Canonical rule: the next length starts at twice the end of this one; with three codes of
    // length 2 starting at 0, length 3 starts at 6.
    first = 2 * (first + count[length]);
  }
  // Only reached for a symbol the table gives no code.
  throw std::invalid_argument("symbol without code");
}

unsigned LengthSymbol(unsigned length) {
  for (unsigned symbol = 0; symbol < blast::kLengthBase.size(); ++symbol) {
    const unsigned base = blast::kLengthBase[symbol];
    // The symbol whose base plus its extra-bit span covers `length`.
    if (length >= base && length < base + (1u << blast::kLengthExtraBits[symbol])) return symbol;
  }
  throw std::invalid_argument("length outside 2..519");
}

}  // namespace

DclStreamWriter::DclStreamWriter(const blast::ExplodeTables& tables, DclOptions options)
    : tables_(tables), options_(options) {
  // Header byte 0 says whether literals are Huffman-coded; byte 1 holds the dictionary bit count.
  bytes_.push_back(options.coded_literals ? 1 : 0);
  bytes_.push_back(static_cast<std::uint8_t>(options.dictionary_bits));
}

void DclStreamWriter::Bits(std::uint32_t value, unsigned count) {
  // `value` is masked to `count` bits and placed above the bits still pending, and whole bytes
  // leave lowest first; 3 pending plus 6 new bits emit one byte and keep 1. At most 7 bits wait,
  // so even 32 new bits fit in the 64-bit buffer.
  pending_ |= std::uint64_t{value & static_cast<std::uint32_t>((std::uint64_t{1} << count) - 1)} << pending_bits_;
  pending_bits_ += count;
  while (pending_bits_ >= 8) {
    bytes_.push_back(static_cast<std::uint8_t>(pending_));
    pending_ >>= 8;
    pending_bits_ -= 8;
  }
}

void DclStreamWriter::Code(const blast::HuffmanTable& table, std::uint16_t symbol) {
  const CodeWord word = CodeOf(table, symbol);
  Bits(word.bits, word.length);
}

void DclStreamWriter::Literal(std::uint8_t byte) {
  // A 0 flag marks a literal; Match writes 1.
  Bits(0, 1);
  if (options_.coded_literals) {
    Code(tables_.literal, byte);
  } else {
    Bits(byte, 8);
  }
}

void DclStreamWriter::MatchFlagAndLengthSymbol(std::uint16_t symbol) {
  Bits(1, 1);
  Code(tables_.length, symbol);
}

void DclStreamWriter::Match(unsigned length, unsigned distance) {
  const unsigned symbol = LengthSymbol(length);
  MatchFlagAndLengthSymbol(static_cast<std::uint16_t>(symbol));
  // The extra bits carry the offset of `length` from its symbol's base.
  if (blast::kLengthExtraBits[symbol] > 0) Bits(length - blast::kLengthBase[symbol], blast::kLengthExtraBits[symbol]);
  // The end marker carries no distance.
  if (length == blast::kEndOfStreamLength) return;
  // Distance - 1 is split: the high part is Huffman-coded and the low bits are written raw. Length
  // 2 uses 2 low bits, others use dictionary_bits; with 4 bits, distance 100 gives code 99 >> 4 =
  // 6 and raw bits 3.
  const unsigned low_bits = length == 2 ? 2 : options_.dictionary_bits;
  Code(tables_.distance, static_cast<std::uint16_t>((distance - 1) >> low_bits));
  Bits(distance - 1, low_bits);
}

void DclStreamWriter::EndOfStream() { Match(blast::kEndOfStreamLength, 0); }

std::vector<std::uint8_t> DclStreamWriter::Finish() const {
  std::vector<std::uint8_t> stream = bytes_;
  // A final partial byte goes out with zero high bits; Finish copies, so the writer is unchanged.
  if (pending_bits_ > 0) stream.push_back(static_cast<std::uint8_t>(pending_));
  return stream;
}

std::vector<std::uint8_t> Implode(std::span<const std::uint8_t> data, const blast::ExplodeTables& tables,
                                  DclOptions options) {
  // Capped one below the end-marker length, so no match can read as end of stream.
  constexpr unsigned kMaxLength = blast::kEndOfStreamLength - 1;
  constexpr unsigned kHashBits = 15;
  constexpr int kChainDepth = 16;
  // The window is 64 << dictionary_bits, e.g. 1024 bytes for 4 bits and 4096 for 6.
  const std::size_t window = std::size_t{64} << options.dictionary_bits;
  DclStreamWriter writer(tables, options);

  // Chains of earlier positions sharing a 3-byte hash; -1 ends a chain.
  // Links live in a ring larger than the window: a link is only followed
  // from a position inside the window, which no later position overwrote.
  constexpr std::size_t kRingSize = 8192;
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int64_t> previous(kRingSize, -1);
  const auto hash_at = [&](std::size_t i) {
    const std::uint32_t key = data[i] | (std::uint32_t{data[i + 1]} << 8) | (std::uint32_t{data[i + 2]} << 16);
    // Multiplicative hash of three bytes, keeping the top 15 bits as the head index.
    return (key * 2654435761u) >> (32 - kHashBits);
  };
  const auto insert = [&](std::size_t i) {
    // The last two positions have no three bytes to hash and are not inserted.
    if (i + 3 > data.size()) return;
    const std::uint32_t h = hash_at(i);
    previous[i % kRingSize] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };

  std::size_t position = 0;
  while (position < data.size()) {
    unsigned best_length = 0;
    std::size_t best_distance = 0;
    const std::size_t limit = std::min<std::size_t>(kMaxLength, data.size() - position);
    if (position + 3 <= data.size()) {
      std::int64_t candidate = head[hash_at(position)];
      for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
        const std::size_t distance = position - static_cast<std::size_t>(candidate);
        // Chains run from newer to older positions, so once one link is out of the window, all
        // later ones are too.
        if (distance > window) break;
        unsigned length = 0;
        while (length < limit && data[static_cast<std::size_t>(candidate) + length] == data[position + length]) ++length;
        if (length > best_length) {
          best_length = length;
          best_distance = distance;
          // A full-length match cannot be beaten, so the search stops.
          if (length == limit) break;
        }
        candidate = previous[static_cast<std::size_t>(candidate) % kRingSize];
      }
    }
    // Two-byte matches reach back 256 bytes at most; look at the last few.
    if (best_length < 3 && limit >= 2) {
      best_length = 0;
      for (std::size_t distance = 1; distance <= std::min<std::size_t>(position, 8); ++distance) {
        if (data[position - distance] == data[position] && data[position - distance + 1] == data[position + 1]) {
          best_length = 2;
          best_distance = distance;
          break;
        }
      }
    }
    if (best_length >= 2) {
      writer.Match(best_length, static_cast<unsigned>(best_distance));
      // Every covered position is hashed, so later matches can start inside this one.
      for (unsigned i = 0; i < best_length; ++i) insert(position + i);
      position += best_length;
    } else {
      writer.Literal(data[position]);
      insert(position);
      ++position;
    }
  }
  // The end marker is always written, even for empty input.
  writer.EndOfStream();
  return writer.Finish();
}

std::vector<std::uint8_t> MakeDbc(std::span<const std::uint8_t> header, std::span<const std::uint8_t> stream) {
  std::vector<std::uint8_t> dbc(header.begin(), header.end());
  dbc.insert(dbc.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // checksum bytes, never read
  dbc.insert(dbc.end(), stream.begin(), stream.end());
  return dbc;
}

}  // namespace zelnora::testing
