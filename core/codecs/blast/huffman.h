#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/blast/bit_reader.h"
#include "base/error.h"

namespace zelnora::blast {

/// Longest code of the implode format's Huffman tables, in bits.
inline constexpr int kMaxCodeLength = 13;

/// A canonical Huffman decoding table of the PKWARE DCL implode format.
/// Codes are stored bit-inverted, first bit most significant.
///
/// Besides the canonical description (`count`, `symbols`) the table keeps a
/// lookup table indexed by the next bits of the stream, built by running the
/// canonical bit-by-bit decoder over every bit pattern, so one look-up gives
/// the same symbol, code length or failure as decoding bit by bit.
class HuffmanTable {
 public:
  /// Entry of the lookup table: bits 0-7 the number of bits the canonical
  /// decoder reads, bits 8-15 the outcome, bits 16-31 the symbol.
  enum Outcome : std::uint8_t { kSymbol = 0, kCodeNotFound = 1, kSymbolOutOfRange = 2 };

  /// Builds a table from a compact length list: one byte per run of equal
  /// code lengths, low nibble the length, high nibble plus one the run.
  static Result<HuffmanTable> FromCompactLengths(std::span<const std::uint8_t> compact);

  /// Builds a table from an already canonical description. Nothing is
  /// checked: decoding stays safe whatever the counts and symbols hold.
  static HuffmanTable FromCanonical(std::array<std::int32_t, kMaxCodeLength + 1> count,
                                    std::vector<std::uint16_t> symbols);

  /// Entry L: number of symbols with an L-bit code (entry 0: without code).
  const std::array<std::int32_t, kMaxCodeLength + 1>& count() const noexcept { return count_; }
  /// Coded symbols by code length, then by value; zeros after them.
  const std::vector<std::uint16_t>& symbols() const noexcept { return symbols_; }

  /// Decodes one symbol.
  Result<std::uint16_t> Decode(BitReader& reader) const;

  /// The lookup table on its own, for decoding loops that keep it in
  /// registers: entry for the next bits of the stream (lowest bit first).
  struct Lookup {
    const std::uint32_t* entries;
    std::uint64_t mask;
    std::uint32_t operator()(std::uint64_t bits) const noexcept { return entries[bits & mask]; }
  };
  Lookup lookup() const noexcept { return {lookup_.data(), lookup_mask_}; }
  static unsigned EntryLength(std::uint32_t entry) noexcept { return entry & 0xFF; }
  static Outcome EntryOutcome(std::uint32_t entry) noexcept { return static_cast<Outcome>((entry >> 8) & 0xFF); }
  static std::uint16_t EntrySymbol(std::uint32_t entry) noexcept { return static_cast<std::uint16_t>(entry >> 16); }

  /// The failure a lookup entry stands for when `buffered` bits were
  /// available: the end of the input, or the entry's own outcome.
  static CoreError EntryError(std::uint32_t entry, unsigned buffered);

 private:
  HuffmanTable(std::array<std::int32_t, kMaxCodeLength + 1> count, std::vector<std::uint16_t> symbols);

  std::array<std::int32_t, kMaxCodeLength + 1> count_;
  std::vector<std::uint16_t> symbols_;
  std::vector<std::uint32_t> lookup_;
  std::uint64_t lookup_mask_;
};

}  // namespace zelnora::blast
