#pragma once

// A PKWARE DCL implode encoder for tests and benchmarks: it produces the
// streams the explode decoder reads, with either literal mode and any
// dictionary size, and lets tests write individual tokens and raw bits to
// build damaged streams.

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/blast/explode.h"

namespace zelnora::testing {

struct DclOptions {
  bool coded_literals = false;
  unsigned dictionary_bits = 6;  // 4, 5 or 6
};

/// Writes one implode stream token by token, least-significant bit first.
class DclStreamWriter {
 public:
  /// Starts a stream with its two header bytes.
  DclStreamWriter(const blast::ExplodeTables& tables, DclOptions options);

  /// A literal: flag 0, then 8 plain bits or the literal table's code.
  void Literal(std::uint8_t byte);
  /// A match of `length` (2..518) bytes `distance` bytes back (1..256 for
  /// length 2, else up to the dictionary's window).
  void Match(unsigned length, unsigned distance);
  /// The end-of-stream code: a match of length 519 with no distance.
  void EndOfStream();
  /// Flag 1 and a length symbol, with no extra bits after it.
  void MatchFlagAndLengthSymbol(std::uint16_t symbol);
  /// `count` raw bits of `value`, lowest first.
  void Bits(std::uint32_t value, unsigned count);
  /// The code of `symbol` in `table`.
  void Code(const blast::HuffmanTable& table, std::uint16_t symbol);

  /// The stream so far; a partly filled last byte is padded with zeros.
  std::vector<std::uint8_t> Finish() const;

 private:
  blast::ExplodeTables tables_;
  DclOptions options_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t pending_ = 0;
  unsigned pending_bits_ = 0;
};

/// Compresses `data` into a complete implode stream (greedy LZ77 matching
/// with hash chains), ending with the end-of-stream code.
std::vector<std::uint8_t> Implode(std::span<const std::uint8_t> data, const blast::ExplodeTables& tables,
                                  DclOptions options = {});

/// A `.dbc` file: the DBF header `header` (its size at bytes 8-9 must match),
/// four checksum bytes and the stream.
std::vector<std::uint8_t> MakeDbc(std::span<const std::uint8_t> header, std::span<const std::uint8_t> stream);

}  // namespace zelnora::testing
