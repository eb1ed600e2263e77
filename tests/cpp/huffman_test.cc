/*
 * Tests the blast codec's bit reader and Huffman tables. The BitReader tests pin down the bit
 * order and the errors for reads over 32 bits or past the end of input. The HuffmanTable tests
 * take the fixed literal, length and distance tables from DbcDecompressor::Make, check that they
 * form complete canonical codes, and round-trip every symbol through testing::DclStreamWriter and
 * Decode. Other tests build tables from compact length lists or canonical counts, checking that
 * invalid lengths and empty or over-subscribed codes are rejected, and checking the errors for
 * unused codes and for counts that exceed the symbol list.
 */
#include "codecs/blast/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "support/dcl_encoder.h"

namespace zelnora::blast {
namespace {

TEST(BitReaderTest, ReadsLeastSignificantBitFirst) {
  // Bytes are consumed least significant bit first, so the first three bits read from 0xB4 are its
  // three low bits, with the earliest bit as bit 0 of the value.
  const std::vector<std::uint8_t> bytes = {0xB4, 0x01};
  BitReader reader(bytes);
  EXPECT_EQ(reader.ReadBits(3).value(), 0b100u);
  EXPECT_EQ(reader.ReadBit().value(), 0u);
  EXPECT_EQ(reader.ReadBits(9).value(), 0x1Bu);  // 1011 from the first byte, then 1 from the second
  EXPECT_EQ(reader.ReadBits(3).value(), 0u);
  // After 3 + 1 + 9 + 3 = 16 bits, both bytes are used up, so one more bit fails with the bare
  // end-of-stream message, which carries no counts.
  EXPECT_EQ(reader.ReadBit().error().message(), "Fim prematuro do fluxo binário");
}

TEST(BitReaderTest, ReportsShortAndExcessiveReads) {
  const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BitReader reader(bytes);
  // The 33-bit request fails without consuming anything, so the next 32-bit read still starts at
  // the first of the 40 bits.
  EXPECT_EQ(reader.ReadBits(33).error().message(), "Leitura de bits excessiva solicitada: 33 bits (máximo suportado: 32)");
  EXPECT_EQ(reader.ReadBits(32).value(), 0xFFFFFFFFu);
  EXPECT_EQ(reader.ReadBits(3).value(), 7u);
  // 40 − 32 − 3 = 5 bits remain, so a 6-bit read fails with a decompression error whose message
  // gives both the needed and the available counts.
  const auto short_read = reader.ReadBits(6);
  EXPECT_EQ(short_read.error().kind(), ErrorKind::kDecompression);
  EXPECT_EQ(short_read.error().message(), "Fim prematuro do fluxo binário: necessários 6 bits, disponíveis apenas 5");
}

TEST(HuffmanTableTest, FixedTablesAreCompleteCanonicalCodes) {
  const auto decompressor = DbcDecompressor::Make();
  ASSERT_TRUE(decompressor.has_value());
  const ExplodeTables tables = decompressor->tables();
  const struct {
    const HuffmanTable& table;
    std::size_t symbols;
  } cases[] = {{tables.literal, 256}, {tables.length, 16}, {tables.distance, 64}};
  for (const auto& test_case : cases) {
    const auto& count = test_case.table.count();
    // count[0] is the number of symbols without a code; the fixed tables give every symbol a code.
    EXPECT_EQ(count[0], 0);
    ASSERT_EQ(test_case.table.symbols().size(), test_case.symbols);
    // Complete: the Kraft sum is exactly one.
    std::int64_t left = 1;
    // Starting from one free code of length zero, each length doubles the free codes and subtracts
    // those used; a final 0 means no code is unused and none is over-assigned. For the length
    // table: 2, then 4−1=3, 6−3=3, 6−3=3, 6−4=2, 4−3=1, 2−2=0.
    for (int length = 1; length <= kMaxCodeLength; ++length) left = 2 * left - count[length];
    EXPECT_EQ(left, 0);
    // Every symbol coded once.
    std::vector<std::uint16_t> sorted = test_case.table.symbols();
    std::sort(sorted.begin(), sorted.end());
    // After sorting, the symbols must be exactly 0..n−1, which rules out both duplicates and gaps.
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i);
  }
  // Indexed by code length from 0 to kMaxCodeLength, so there are fourteen entries, covering
  // lengths up to 13.
  const std::array<std::int32_t, kMaxCodeLength + 1> length_counts = {0, 0, 1, 3, 3, 4, 3, 2, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(tables.length.count(), length_counts);
  // Within one code length symbols follow in increasing order: the two
  // 7-bit length codes are symbols 14 and 15.
  EXPECT_EQ(tables.length.symbols()[14], 14);
  EXPECT_EQ(tables.length.symbols()[15], 15);
}

TEST(HuffmanTableTest, DecodesEverySymbolOfTheFixedTables) {
  const auto decompressor = DbcDecompressor::Make();
  const ExplodeTables tables = decompressor->tables();
  for (const HuffmanTable* table : {&tables.literal, &tables.length, &tables.distance}) {
    // The writer codes symbols with the given table. Its output starts with two bytes ahead of the
    // coded bits, which subspan(2) skips before decoding.
    testing::DclStreamWriter writer(tables, {});
    for (std::uint16_t symbol = 0; symbol < table->symbols().size(); ++symbol) writer.Code(*table, symbol);
    const std::vector<std::uint8_t> stream = writer.Finish();
    BitReader reader(std::span<const std::uint8_t>(stream).subspan(2));
    for (std::uint16_t symbol = 0; symbol < table->symbols().size(); ++symbol) {
      // Symbols decode in the order they were written, so each code of the table maps back to its
      // own symbol.
      EXPECT_EQ(table->Decode(reader).value(), symbol);
    }
  }
}

TEST(HuffmanTableTest, RejectsInvalidLengthLists) {
  const struct {
    std::vector<std::uint8_t> compact;
    const char* message;
  } cases[] = {
      {{0x0E}, "Comprimento de código Huffman inválido: 14 (máximo permitido: 13)"},
      {{0x02, 0x3F}, "Comprimento de código Huffman inválido: 15 (máximo permitido: 13)"},
      {{0x00}, "Árvore de Huffman inválida: nenhum código presente"},
      {{0xF0, 0x30}, "Árvore de Huffman inválida: nenhum código presente"},
      {{}, "Árvore de Huffman inválida: nenhum código presente"},
      {{0x21}, "Árvore de Huffman sobre-subscrita (violação da desigualdade de Kraft)"},
      {{0x01, 0x22}, "Árvore de Huffman sobre-subscrita (violação da desigualdade de Kraft)"},
  };
  for (const auto& test_case : cases) {
    // Each list must fail with a decompression error and the exact message. The cases cover a
    // length above 13, lists with no code at all including an empty list, and lists whose lengths
    // over-subscribe the code space.
    const auto table = HuffmanTable::FromCompactLengths(test_case.compact);
    ASSERT_FALSE(table.has_value()) << test_case.message;
    EXPECT_EQ(table.error().kind(), ErrorKind::kDecompression);
    EXPECT_EQ(table.error().message(), test_case.message);
  }
}

TEST(HuffmanTableTest, IncompleteCodeFailsOnUnusedCodes) {
  // Symbol 0 has a 1-bit code and symbol 1 none: the code's other half is
  // unused. The only code is the inverted bit 0, i.e. a 1 in the stream.
  const auto table = HuffmanTable::FromCompactLengths(std::vector<std::uint8_t>{0x01, 0x00});
  // An incomplete code is accepted at build time, unlike an over-subscribed one.
  ASSERT_TRUE(table.has_value());
  // The symbol list keeps two entries even though only symbol 0 has a code.
  EXPECT_EQ(table->symbols(), (std::vector<std::uint16_t>{0, 0}));

  const std::vector<std::uint8_t> one = {0x01};
  BitReader coded(one);
  EXPECT_EQ(table->Decode(coded).value(), 0);

  const std::vector<std::uint8_t> two_zero_bytes = {0x00, 0x00};
  // With sixteen zero bits, every prefix is unused, so Decode stops after the 13 bits of the
  // longest allowed code and reports a search failure rather than end of input.
  BitReader thirteen_bits(two_zero_bytes);
  EXPECT_EQ(table->Decode(thirteen_bits).error().message(),
            "Código Huffman não encontrado dentro da profundidade máxima permitida");

  // With fewer than 13 bits left, the input ends before the search does.
  const std::vector<std::uint8_t> zero_byte = {0x00};
  BitReader eight_bits(zero_byte);
  // Only 8 bits are available, fewer than the 13 the search would read.
  EXPECT_EQ(table->Decode(eight_bits).error().message(), "Fim prematuro do fluxo binário");
}

TEST(HuffmanTableTest, CountsBeyondTheSymbolListFailSafely) {
  // A canonical description whose counts promise more symbols than it lists.
  std::array<std::int32_t, kMaxCodeLength + 1> count{};
  // Two 1-bit codes are claimed but only symbol 7 is listed, so the second code's index lies past
  // the list.
  count[1] = 2;
  const HuffmanTable table = HuffmanTable::FromCanonical(count, {7});
  const std::vector<std::uint8_t> bytes = {0x01, 0x00};
  BitReader reader(bytes);
  EXPECT_EQ(table.Decode(reader).value(), 7);  // stream bit 1: code 0, the listed symbol
  // The next bit is 0, which selects the second 1-bit code. Its index 1 is outside the one-element
  // list, and Decode reports this as an error instead of reading past the list.
  EXPECT_EQ(table.Decode(reader).error().message(), "Índice de símbolo Huffman decodificado fora dos limites");
}

}  // namespace
}  // namespace zelnora::blast
