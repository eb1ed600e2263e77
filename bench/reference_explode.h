#pragma once

// A plain explode decoder that follows the format one bit at a time: bytes
// enter the bit buffer one by one, Huffman codes are matched bit by bit
// against the canonical counts, matches copy through a 4096-byte ring. It is
// the yardstick of the explode benchmark and the oracle of the fuzzers.

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/blast/explode.h"

namespace zelnora::reference {

Result<std::vector<std::uint8_t>> Explode(std::span<const std::uint8_t> stream, const blast::ExplodeTables& tables);

}  // namespace zelnora::reference
