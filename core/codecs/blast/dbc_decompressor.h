#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "codecs/blast/explode.h"
#include "codecs/blast/huffman.h"
#include "base/error.h"

namespace zelnora::blast {

/// Turns a DATASUS `.dbc` file (a DBF header stored as is, followed by the
/// record area compressed with PKWARE DCL implode) into the bytes of an
/// ordinary DBF file. Built once with the format's three fixed Huffman
/// tables; immutable afterwards and safe to share between threads.
class DbcDecompressor {
 public:
  static Result<DbcDecompressor> Make();
  /// One decompressor for the whole program, built on first use.
  static Result<const DbcDecompressor*> Shared();

  /// The complete DBF file for the complete `.dbc` file `dbc`. The record
  /// area may not expand beyond what the DBF header declares (its records,
  /// the end-of-file marker and a small slack): a stream that would is a
  /// `Decompression` error, found before the excess is allocated.
  Result<std::vector<std::uint8_t>> Decompress(std::span<const std::uint8_t> dbc) const;

  ExplodeTables tables() const noexcept { return {literal_, length_, distance_}; }

 private:
  DbcDecompressor(HuffmanTable literal, HuffmanTable length, HuffmanTable distance)
      : literal_(std::move(literal)), length_(std::move(length)), distance_(std::move(distance)) {}

  HuffmanTable literal_;
  HuffmanTable length_;
  HuffmanTable distance_;
};

}  // namespace zelnora::blast
