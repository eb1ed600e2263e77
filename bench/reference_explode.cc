/*
 * Decodes an explode-compressed stream. It reads a two-byte header (literal mode and dictionary
 * bits), then loops on flag bits until an end-of-stream length appears. A 0 flag yields one
 * literal, either Huffman-coded or eight raw bits. A 1 flag yields a Huffman-coded length with
 * extra bits, then a distance made of a Huffman-coded high part and raw low bits, copied out of a
 * 4096-byte ring. PlainBitReader supplies every bit least-significant first, and DecodeSymbol
 * matches codes one bit at a time against the table's per-length counts. Any failure returns an
 * error and discards the output.
 */
#include "reference_explode.h"

#include <array>

#include <fmt/format.h>

namespace zelnora::reference {
namespace {

// Every failure in this file is reported as a decompression error carrying the message.
CoreError Error(std::string message) { return CoreError::Decompression(std::move(message)); }

// Bit and Bits share one buffer and count, so calls can be interleaved freely. Bits above count_
// in buffer_ are always zero, which lets Bits OR each new byte in at position count_.
class PlainBitReader {
 public:
  explicit PlainBitReader(std::span<const std::uint8_t> input) : input_(input) {}

  // Loads one byte only when the buffer is empty, and fails only when no byte is left.
  Result<std::uint32_t> Bit() {
    if (count_ == 0) {
      if (next_ == input_.size()) return Fail(Error("Fim prematuro do fluxo binário"));
      buffer_ = input_[next_++];
      count_ = 8;
    }
    const auto bit = static_cast<std::uint32_t>(buffer_ & 1);
    buffer_ >>= 1;
    --count_;
    return bit;
  }

  // After any call at most 7 bits stay buffered, so with n up to 32 the buffer holds at most 39
  // bits and fits in 64. Example: with 3 bits held and n = 8, one byte is loaded (11 bits), the
  // low 8 are returned and 3 remain. n = 0 returns 0 without reading.
  Result<std::uint32_t> Bits(unsigned n) {
    if (n > 32) return Fail(Error(fmt::format("Leitura de bits excessiva solicitada: {} bits (máximo suportado: 32)", n)));
    while (count_ < n) {
      if (next_ == input_.size()) {
        return Fail(Error(fmt::format("Fim prematuro do fluxo binário: necessários {} bits, disponíveis apenas {}", n, count_)));
      }
      // The new byte goes above the bits still held, so older bits come out first.
      buffer_ |= std::uint64_t{input_[next_++]} << count_;
      count_ += 8;
    }
    // The mask is computed in 64 bits, so n = 32 does not overflow the shift.
    const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    buffer_ >>= n;
    count_ -= n;
    return value;
  }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t next_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// code gathers the bits read so far, first is the first code of the current length, and index
// counts symbols with shorter codes. Each bit is inverted before it is appended. Example: with
// count[1] = 0 and count[2] = 2, reading 1 then 1 gives code 0 at length 2; 0 < 0 + 2, so
// symbols[0] is returned.
Result<std::uint16_t> DecodeSymbol(const blast::HuffmanTable& table, PlainBitReader& reader) {
  std::int64_t code = 0;
  std::int64_t first = 0;
  std::int64_t index = 0;
  for (int length = 1; length <= blast::kMaxCodeLength; ++length) {
    const Result<std::uint32_t> bit = reader.Bit();
    if (!bit) return Fail(bit.error());
    code = 2 * code + (1 - *bit);
    const std::int64_t count = table.count()[length];
    if (code < first + count) {
      const std::int64_t position = index + code - first;
      // Rejects tables whose counts point past the end of the symbol list.
      if (position < 0 || position >= static_cast<std::int64_t>(table.symbols().size())) {
        return Fail(Error("Índice de símbolo Huffman decodificado fora dos limites"));
      }
      return table.symbols()[static_cast<std::size_t>(position)];
    }
    index += count;
    first = 2 * (first + count);
  }
  // No code matched within kMaxCodeLength bits.
  return Fail(Error("Código Huffman não encontrado dentro da profundidade máxima permitida"));
}

}  // namespace

Result<std::vector<std::uint8_t>> Explode(std::span<const std::uint8_t> stream, const blast::ExplodeTables& tables) {
  // A header with no data after it passes this check but fails at the first bit read.
  if (stream.size() < 2) return Fail(Error("Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)"));
  // 0 selects eight raw bits per literal and 1 selects Huffman-coded literals (see the branch
  // below).
  const unsigned literal_mode = stream[0];
  if (literal_mode > 1) {
    return Fail(Error(fmt::format("Flag de literais inválida no cabeçalho DCL: {} (esperado 0 ou 1)", literal_mode)));
  }
  // The number of raw low distance bits read for every match whose length is not 2.
  const unsigned dictionary_bits = stream[1];
  if (dictionary_bits < 4 || dictionary_bits > 6) {
    return Fail(Error(fmt::format("Tamanho de dicionário inválido no cabeçalho DCL: {} (esperado entre 4 e 6)", dictionary_bits)));
  }

  PlainBitReader reader(stream.subspan(2));
  std::array<std::uint8_t, 4096> window{};
  std::vector<std::uint8_t> output;
  // This reservation is only an estimate; the vector grows past it as needed.
  output.reserve(3 * stream.size());
  std::size_t produced = 0;
  // Writes each byte to both the ring and the output. produced counts every byte ever emitted and
  // indexes the ring modulo 4096.
  const auto emit = [&](std::uint8_t byte) {
    window[produced % window.size()] = byte;
    output.push_back(byte);
    ++produced;
  };

  // Leaves only at the end-of-stream length. Running out of input is a failure, not a normal end.
  for (;;) {
    const Result<std::uint32_t> flag = reader.Bit();
    if (!flag) return Fail(flag.error());
    if (*flag == 0) {
      if (literal_mode == 1) {
        const Result<std::uint16_t> literal = DecodeSymbol(tables.literal, reader);
        if (!literal) return Fail(literal.error());
        emit(static_cast<std::uint8_t>(*literal));
      } else {
        const Result<std::uint32_t> literal = reader.Bits(8);
        if (!literal) return Fail(literal.error());
        emit(static_cast<std::uint8_t>(*literal));
      }
      continue;
    }
    const Result<std::uint16_t> length_symbol = DecodeSymbol(tables.length, reader);
    if (!length_symbol) return Fail(length_symbol.error());
    // Guards the indexing of kLengthExtraBits and kLengthBase below.
    if (*length_symbol >= 16) return Fail(Error("Símbolo de comprimento fora do limite"));
    std::uint32_t extra = 0;
    if (blast::kLengthExtraBits[*length_symbol] > 0) {
      const Result<std::uint32_t> bits = reader.Bits(blast::kLengthExtraBits[*length_symbol]);
      if (!bits) return Fail(bits.error());
      extra = *bits;
    }
    const std::uint32_t length = blast::kLengthBase[*length_symbol] + extra;
    // The end marker is recognised before any distance is read.
    if (length == blast::kEndOfStreamLength) break;
    // Example: with dictionary_bits 6, distance symbol 3 and low bits 5, distance = (3 << 6) + 5 +
    // 1 = 198. A length of 2 takes only 2 low bits.
    const unsigned low_bits = length == 2 ? 2 : dictionary_bits;
    const Result<std::uint16_t> distance_symbol = DecodeSymbol(tables.distance, reader);
    if (!distance_symbol) return Fail(distance_symbol.error());
    const Result<std::uint32_t> low = reader.Bits(low_bits);
    if (!low) return Fail(low.error());
    const std::size_t distance = (std::size_t{*distance_symbol} << low_bits) + *low + 1;
    // A match may not reach before the first byte produced.
    if (distance > produced) {
      return Fail(Error(fmt::format("Distância de repetição ({}) ultrapassa o início do histórico gravado ({})",
                                    distance, produced)));
    }
    // Copies one byte at a time and recomputes the source index as produced grows, so overlapping
    // matches repeat fresh bytes. Example: distance 1 with length 5 repeats the last byte five
    // times.
    for (std::uint32_t i = 0; i < length; ++i) emit(window[(produced - distance) % window.size()]);
  }
  return output;
}

}  // namespace zelnora::reference
