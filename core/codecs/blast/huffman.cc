/*
 * Builds canonical Huffman decoders and the flat tables they read. FromCompactLengths expands
 * run-packed code lengths, checks the Kraft sum and orders symbols by code length. The constructor
 * then decodes every 13-bit pattern once with DecodePattern and keeps a table indexed by just as
 * many low bits as the longest result needs. Each entry packs code length, outcome and symbol, so
 * a decode is one peek, one lookup and one consume.
 */
#include "codecs/blast/huffman.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace zelnora::blast {
namespace {

using Counts = std::array<std::int32_t, kMaxCodeLength + 1>;

std::uint32_t MakeEntry(unsigned length, HuffmanTable::Outcome outcome, std::uint16_t symbol) {
  // Code length in the low byte, outcome from bit 8, symbol from bit 16.
  return length | (std::uint32_t{outcome} << 8) | (std::uint32_t{symbol} << 16);
}

// The canonical decoder, one bit at a time, over a fixed bit pattern (first
// bit lowest). Wide arithmetic keeps arbitrary counts from overflowing.
std::uint32_t DecodePattern(const Counts& count, const std::vector<std::uint16_t>& symbols, std::uint32_t pattern) {
  std::int64_t code = 0;
  std::int64_t first = 0;
  std::int64_t index = 0;
  for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
    const std::int64_t bit = (pattern >> (length - 1)) & 1;
    // Each stream bit enters inverted, so a 1 bit counts as a 0 in the canonical code.
    code = 2 * code + (1 - bit);
    if (code < first + count[length]) {
      const std::int64_t position = index + code - first;
      if (position < 0 || position >= static_cast<std::int64_t>(symbols.size())) {
        return MakeEntry(length, HuffmanTable::kSymbolOutOfRange, 0);
      }
      return MakeEntry(length, HuffmanTable::kSymbol, symbols[static_cast<std::size_t>(position)]);
    }
    index += count[length];
    // Moves index past this length's symbols and first to the first code of the next length.
    first = 2 * (first + count[length]);
  }
  // No code of at most 13 bits matches this pattern.
  return MakeEntry(kMaxCodeLength, HuffmanTable::kCodeNotFound, 0);
}

}  // namespace

HuffmanTable::HuffmanTable(Counts count, std::vector<std::uint16_t> symbols)
    : count_(count), symbols_(std::move(symbols)) {
  // Decode every 13-bit pattern, then keep only as many index bits as the
  // longest read needs: a complete code of 8-bit maximum gets 256 entries.
  std::vector<std::uint32_t> full(std::size_t{1} << kMaxCodeLength);
  unsigned index_bits = 0;
  for (std::uint32_t pattern = 0; pattern < full.size(); ++pattern) {
    full[pattern] = DecodePattern(count_, symbols_, pattern);
    // Patterns that match no code report the maximum length, so an incomplete code keeps all 13
    // index bits.
    index_bits = std::max(index_bits, EntryLength(full[pattern]));
  }
  // Truncating is exact: an entry of length L depends only on the pattern's low L bits, which
  // every pattern sharing the kept bits has in common.
  full.resize(std::size_t{1} << index_bits);
  lookup_ = std::move(full);
  lookup_mask_ = lookup_.size() - 1;
}

Result<HuffmanTable> HuffmanTable::FromCompactLengths(std::span<const std::uint8_t> compact) {
  std::vector<std::uint8_t> lengths;
  for (const std::uint8_t run : compact) {
    const int length = run & 0x0F;
    if (length > kMaxCodeLength) {
      return Fail(CoreError::Decompression(fmt::format(
          "Comprimento de código Huffman inválido: {} (máximo permitido: {})", length, kMaxCodeLength)));
    }
    // Low nibble is the length, high nibble the repeat count minus one: 0x23 gives three symbols
    // of length 3.
    lengths.insert(lengths.end(), (run >> 4) + 1, static_cast<std::uint8_t>(length));
  }

  Counts count{};
  for (const std::uint8_t length : lengths) ++count[length];
  // Also fails on empty input, where both sides are zero.
  if (static_cast<std::size_t>(count[0]) == lengths.size()) {
    return Fail(CoreError::Decompression("Árvore de Huffman inválida: nenhum código presente"));
  }

  // Kraft inequality; an incomplete code is accepted, its unused codes fail
  // when they are met in a stream.
  std::int32_t left = 1;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    // left counts the codes still free at this length; it goes negative once more codes are
    // claimed than exist.
    left = 2 * left - count[length];
    if (left < 0) {
      return Fail(CoreError::Decompression("Árvore de Huffman sobre-subscrita (violação da desigualdade de Kraft)"));
    }
  }

  std::array<std::int32_t, kMaxCodeLength + 2> offset{};
  for (int length = 1; length < kMaxCodeLength; ++length) offset[length + 1] = offset[length] + count[length];
  std::vector<std::uint16_t> symbols(lengths.size(), 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    // Symbols of one length stay in ascending order, as canonical codes require.
    if (lengths[symbol] != 0) symbols[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  }
  return HuffmanTable(count, std::move(symbols));
}

HuffmanTable HuffmanTable::FromCanonical(Counts count, std::vector<std::uint16_t> symbols) {
  return HuffmanTable(count, std::move(symbols));
}

CoreError HuffmanTable::EntryError(std::uint32_t entry, unsigned buffered) {
  // Too few bits is reported as end of input before the outcome is judged.
  if (EntryLength(entry) > buffered) return EndOfStreamError();
  if (EntryOutcome(entry) == kSymbolOutOfRange) {
    return CoreError::Decompression("Índice de símbolo Huffman decodificado fora dos limites");
  }
  return CoreError::Decompression("Código Huffman não encontrado dentro da profundidade máxima permitida");
}

Result<std::uint16_t> HuffmanTable::Decode(BitReader& reader) const {
  reader.Refill();
  const std::uint32_t entry = lookup()(reader.Peek());
  if (EntryLength(entry) > reader.buffered() || EntryOutcome(entry) != kSymbol) {
    return Fail(EntryError(entry, reader.buffered()));
  }
  reader.Consume(EntryLength(entry));
  return EntrySymbol(entry);
}

}  // namespace zelnora::blast
