#include "codecs/blast/explode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "reference_explode.h"
#include "support/dcl_encoder.h"

namespace zelnora::blast {
namespace {

using testing::DclOptions;
using testing::DclStreamWriter;
using Bytes = std::vector<std::uint8_t>;

class ExplodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { decompressor_ = new DbcDecompressor(DbcDecompressor::Make().value()); }
  static void TearDownTestSuite() { delete decompressor_; }

  static ExplodeTables tables() { return decompressor_->tables(); }

  static void ExpectFailure(const Bytes& stream, const std::string& message) {
    const auto result = Explode(stream, tables());
    ASSERT_FALSE(result.has_value()) << message;
    EXPECT_EQ(result.error().kind(), ErrorKind::kDecompression);
    EXPECT_EQ(result.error().message(), message);
  }

  static Bytes Repeat(const std::string& text, std::size_t times) {
    Bytes bytes;
    for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  }

  static inline DbcDecompressor* decompressor_ = nullptr;
};

// Text with the repetitions of a DBF record area, plus noise so that every
// length, distance and literal code shows up.
Bytes SampleData(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes data;
  while (data.size() < size) {
    switch (random() % 4) {
      case 0:
        for (int i = 0; i < 12; ++i) data.push_back(static_cast<std::uint8_t>(random()));
        break;
      case 1:
        data.insert(data.end(), random() % 600, ' ');
        break;
      default: {
        const std::size_t back = 1 + random() % std::min<std::size_t>(data.size() + 1, 5000);
        const std::size_t length = 2 + random() % 40;
        for (std::size_t i = 0; i < length && back <= data.size(); ++i) data.push_back(data[data.size() - back]);
        data.push_back(static_cast<std::uint8_t>('0' + random() % 10));
      }
    }
  }
  data.resize(size);
  return data;
}

TEST_F(ExplodeTest, RoundTripsEveryLiteralModeAndDictionarySize) {
  const Bytes data = SampleData(300000, 7);
  for (const bool coded : {false, true}) {
    for (const unsigned dictionary_bits : {4u, 5u, 6u}) {
      const Bytes stream = testing::Implode(data, tables(), {coded, dictionary_bits});
      ASSERT_EQ(stream[0], coded ? 1 : 0);
      ASSERT_EQ(stream[1], dictionary_bits);
      const auto exploded = Explode(stream, tables());
      ASSERT_TRUE(exploded.has_value()) << exploded.error().message();
      EXPECT_TRUE(*exploded == data) << "coded " << coded << " dictionary " << dictionary_bits;
    }
  }
}

TEST_F(ExplodeTest, RejectsBadHeaders) {
  ExpectFailure({0x02, 0x04}, "Flag de literais inválida no cabeçalho DCL: 2 (esperado 0 ou 1)");
  ExpectFailure({0xFF, 0x09}, "Flag de literais inválida no cabeçalho DCL: 255 (esperado 0 ou 1)");
  ExpectFailure({0x00, 0x07}, "Tamanho de dicionário inválido no cabeçalho DCL: 7 (esperado entre 4 e 6)");
  ExpectFailure({0x01, 0x03}, "Tamanho de dicionário inválido no cabeçalho DCL: 3 (esperado entre 4 e 6)");
  ExpectFailure({0x00}, "Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)");
}

TEST_F(ExplodeTest, StreamWithoutEndCodeIsAnError) {
  ExpectFailure({0x00, 0x04}, "Fim prematuro do fluxo binário");
  // Flag 0 and the low 7 bits of 'A': a plain literal takes 9 bits, so the
  // eighth is missing.
  ExpectFailure({0x00, 0x04, 0x82}, "Fim prematuro do fluxo binário: necessários 8 bits, disponíveis apenas 7");
  // Literals 'A' and 'B' use 18 of 24 bits; the 6 zero bits left read as a
  // literal flag and 5 of the 8 literal bits.
  ExpectFailure({0x00, 0x04, 0x82, 0x08, 0x01}, "Fim prematuro do fluxo binário: necessários 8 bits, disponíveis apenas 5");

  DclStreamWriter writer(tables(), {});
  writer.Literal('x');
  writer.EndOfStream();
  const Bytes with_end = writer.Finish();
  // 9 literal bits, flag and 7-bit length code leave 7 of the end code's
  // 8 extra bits in the first three bytes.
  ExpectFailure(Bytes(with_end.begin(), with_end.end() - 1),
                "Fim prematuro do fluxo binário: necessários 8 bits, disponíveis apenas 7");
  EXPECT_EQ(Explode(with_end, tables()).value(), Bytes{'x'});
}

TEST_F(ExplodeTest, TruncatedMatchReportsTheMissingBits) {
  for (const unsigned dictionary_bits : {4u, 5u, 6u}) {
    DclStreamWriter writer(tables(), {false, dictionary_bits});
    for (int i = 0; i < 8; ++i) writer.Literal('a');
    const std::size_t literal_bytes = writer.Finish().size();  // 2 + 72 bits = 11 bytes, all whole
    ASSERT_EQ(literal_bytes, 11u);
    writer.MatchFlagAndLengthSymbol(0);  // length 3: 2-bit code, no extra bits
    writer.Code(tables().distance, 0);   // 2-bit code
    // Flag and codes take 5 bits of the last byte; 3 padding bits remain
    // where the distance's low bits should be.
    ExpectFailure(writer.Finish(), "Fim prematuro do fluxo binário: necessários " + std::to_string(dictionary_bits) +
                                       " bits, disponíveis apenas 3");
  }
}

TEST_F(ExplodeTest, LengthTwoTakesTwoLowDistanceBits) {
  for (const unsigned dictionary_bits : {4u, 6u}) {
    DclStreamWriter writer(tables(), {false, dictionary_bits});
    for (const char c : std::string("abcdefgh")) writer.Literal(static_cast<std::uint8_t>(c));
    writer.Match(2, 7);  // distance symbol 1, low bits 10
    writer.Match(3, 7);  // low bits 0110 or 000110
    writer.Literal('!');
    writer.EndOfStream();
    const auto exploded = Explode(writer.Finish(), tables());
    ASSERT_TRUE(exploded.has_value()) << exploded.error().message();
    EXPECT_EQ(std::string(exploded->begin(), exploded->end()), "abcdefghbcdef!");
  }
}

TEST_F(ExplodeTest, MatchesReachBackToTheFirstByteAndNoFurther) {
  DclStreamWriter writer(tables(), {});
  for (const char c : std::string("xyz")) writer.Literal(static_cast<std::uint8_t>(c));
  DclStreamWriter too_far = writer;
  writer.Match(3, 3);
  writer.Match(10, 1);
  writer.EndOfStream();
  const auto exploded = Explode(writer.Finish(), tables());
  ASSERT_TRUE(exploded.has_value());
  EXPECT_EQ(std::string(exploded->begin(), exploded->end()), "xyzxyzzzzzzzzzzz");

  too_far.Match(3, 4);
  too_far.EndOfStream();
  ExpectFailure(too_far.Finish(), "Distância de repetição (4) ultrapassa o início do histórico gravado (3)");

  DclStreamWriter at_start(tables(), {});
  at_start.Match(2, 1);
  ExpectFailure(at_start.Finish(), "Distância de repetição (1) ultrapassa o início do histórico gravado (0)");
}

TEST_F(ExplodeTest, WholeWindowIsReachableOnceFilled) {
  Bytes data(4096);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  DclStreamWriter writer(tables(), {true, 6});
  for (const std::uint8_t byte : data) writer.Literal(byte);
  writer.Match(518, 4096);  // overlapping: reads bytes it is writing after 4096
  writer.Match(5, 4096);
  writer.Match(40, 1000);
  writer.EndOfStream();
  const auto exploded = Explode(writer.Finish(), tables());
  ASSERT_TRUE(exploded.has_value()) << exploded.error().message();
  Bytes expected = data;
  const auto copy = [&](std::size_t length, std::size_t distance) {
    for (std::size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  copy(518, 4096);
  copy(5, 4096);
  copy(40, 1000);
  EXPECT_TRUE(*exploded == expected);
}

TEST_F(ExplodeTest, EndCodeStopsReadingAndIgnoresTrailingBytes) {
  DclStreamWriter writer(tables(), {true, 5});
  writer.Literal('k');
  writer.EndOfStream();  // no distance follows the end code
  Bytes stream = writer.Finish();
  stream.insert(stream.end(), {0xFF, 0x00, 0x12});
  EXPECT_EQ(Explode(stream, tables()).value(), Bytes{'k'});

  // Length 518 (symbol 15, extra 254) is a match, not the end.
  DclStreamWriter longest(tables(), {});
  longest.Literal('q');
  longest.Match(518, 1);
  longest.EndOfStream();
  EXPECT_EQ(Explode(longest.Finish(), tables()).value(), Bytes(519, 'q'));
}

TEST_F(ExplodeTest, ReportsCodesTheTablesCannotResolve) {
  // Tables that differ from the fixed ones: an incomplete literal code and a
  // length code with more than 16 symbols.
  const HuffmanTable incomplete = HuffmanTable::FromCompactLengths(Bytes{0x01, 0x00}).value();
  const HuffmanTable wide = HuffmanTable::FromCompactLengths(Bytes{0xF5, 0xF5}).value();
  const ExplodeTables odd{incomplete, wide, tables().distance};

  DclStreamWriter unresolved(odd, {true, 4});
  unresolved.Bits(0, 1 + 13);
  unresolved.Bits(0, 8);
  auto result = Explode(unresolved.Finish(), odd);
  EXPECT_EQ(result.error().message(), "Código Huffman não encontrado dentro da profundidade máxima permitida");

  DclStreamWriter out_of_range(odd, {true, 4});
  out_of_range.MatchFlagAndLengthSymbol(16);
  out_of_range.Bits(0, 16);
  result = Explode(out_of_range.Finish(), odd);
  EXPECT_EQ(result.error().message(), "Símbolo de comprimento fora do limite");

  std::array<std::int32_t, kMaxCodeLength + 1> count{};
  count[1] = 2;
  const HuffmanTable short_list = HuffmanTable::FromCanonical(count, {'a'});
  const ExplodeTables inconsistent{short_list, tables().length, tables().distance};
  result = Explode(Bytes{0x01, 0x04, 0x02, 0x00}, inconsistent);  // flag 0, code 0: 'a'; flag 0, code 1
  EXPECT_EQ(result.error().message(), "Índice de símbolo Huffman decodificado fora dos limites");
}

TEST_F(ExplodeTest, DistancesBeyondTheWindowReadTheRing) {
  // A distance code wider than the fixed one reaches past 4096 bytes; the
  // 4096-byte ring then holds the byte a whole window closer.
  const HuffmanTable wide = HuffmanTable::FromCompactLengths(Bytes(8, 0xF7)).value();  // 128 7-bit codes
  const ExplodeTables odd{tables().literal, tables().length, wide};
  DclStreamWriter writer(odd, {false, 6});
  Bytes expected;
  for (int i = 0; i < 5000; ++i) {
    expected.push_back(static_cast<std::uint8_t>(i % 251));
    writer.Literal(expected.back());
  }
  writer.Match(4, 4096 + 700);
  writer.EndOfStream();
  for (int i = 0; i < 4; ++i) expected.push_back(expected[expected.size() - 700]);
  const Bytes stream = writer.Finish();
  EXPECT_EQ(Explode(stream, odd).value(), expected);
  EXPECT_EQ(reference::Explode(stream, odd).value(), expected);
}

TEST_F(ExplodeTest, AgreesWithBitAtATimeDecodingOnDamagedStreams) {
  // Every prefix and many bit flips of small streams: the table-driven
  // decoder must give the bytes, or the failure and its bit counts, that
  // decoding bit by bit gives.
  const Bytes data = SampleData(1500, 11);
  const auto same = [&](const Bytes& stream) {
    const auto fast = Explode(stream, tables());
    const auto reference = reference::Explode(stream, tables());
    ASSERT_EQ(fast.has_value(), reference.has_value());
    if (fast.has_value()) {
      EXPECT_TRUE(*fast == *reference);
    } else {
      EXPECT_EQ(fast.error().message(), reference.error().message());
    }
  };
  std::mt19937 random(3);
  for (const bool coded : {false, true}) {
    for (const unsigned dictionary_bits : {4u, 5u, 6u}) {
      const Bytes stream = testing::Implode(data, tables(), {coded, dictionary_bits});
      for (std::size_t size = 0; size <= stream.size(); ++size) same(Bytes(stream.begin(), stream.begin() + size));
      for (int flip = 0; flip < 300; ++flip) {
        Bytes damaged = stream;
        damaged[2 + random() % (damaged.size() - 2)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        same(damaged);
      }
    }
  }
}

TEST_F(ExplodeTest, AppendKeepsExistingBytesAndRestoresThemOnFailure) {
  DclStreamWriter writer(tables(), {});
  writer.Literal('z');
  writer.EndOfStream();
  Bytes output = {'h', 'e', 'a', 'd'};
  ASSERT_EQ(ExplodeAppend(writer.Finish(), tables(), output, 1), ExplodeEnd::kComplete);
  EXPECT_EQ(output, (Bytes{'h', 'e', 'a', 'd', 'z'}));

  DclStreamWriter failing(tables(), {});
  failing.Literal('z');
  failing.Match(3, 2);
  EXPECT_FALSE(ExplodeAppend(failing.Finish(), tables(), output, 100).has_value());
  EXPECT_EQ(output, (Bytes{'h', 'e', 'a', 'd', 'z'}));
}

// A stream may expand almost 190-fold: a few megabytes of matches would
// claim gigabytes. A bounded run stops at the first token past its bound,
// with its buffer never larger than the bound and the token headroom.
TEST_F(ExplodeTest, BoundedRunStopsAtTheBoundWithoutGrowingPastIt) {
  DclStreamWriter writer(tables(), {false, 4});
  writer.Literal('a');
  for (int i = 0; i < 200'000; ++i) writer.Match(518, 1);  // 100 MB from 550 kB
  writer.EndOfStream();
  const Bytes stream = writer.Finish();
  constexpr std::size_t kExpanded = 1 + 518 * std::size_t{200'000};

  for (const std::size_t bound : {std::size_t{0}, std::size_t{1000}, kExpanded - 1}) {
    SCOPED_TRACE(bound);
    Bytes output = {'h'};
    ASSERT_EQ(ExplodeAppend(stream, tables(), output, bound), ExplodeEnd::kBoundExceeded);
    EXPECT_EQ(output, Bytes{'h'});
    EXPECT_LE(output.capacity(), 1 + bound + kExplodeHeadroom);
  }
  Bytes output = {'h'};
  ASSERT_EQ(ExplodeAppend(stream, tables(), output, kExpanded), ExplodeEnd::kComplete);
  EXPECT_EQ(output.size(), 1 + kExpanded);
  EXPECT_EQ(output.back(), 'a');
}

// Input may arrive cut anywhere, a token split across pieces; the output
// goes out in blocks while only the window stays behind, so matches reach
// back across block boundaries. Neither may change a byte, nor the errors
// of a stream that ends early.
TEST_F(ExplodeTest, StreamFedInPiecesGivesTheBytesOfTheWholeStream) {
  struct Collect final : ByteSink {
    Status Write(std::span<const std::uint8_t> bytes) override {
      largest = std::max(largest, bytes.size());
      output.insert(output.end(), bytes.begin(), bytes.end());
      return {};
    }
    Bytes output;
    std::size_t largest = 0;
  };
  const Bytes data = SampleData(3 * ExplodeStream::kBlockBytes, 11);
  for (const bool coded : {false, true}) {
    const Bytes stream = testing::Implode(data, tables(), {coded, 6});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4099}, stream.size()}) {
      SCOPED_TRACE(piece);
      ExplodeStream exploder(tables(), data.size());
      Collect sink;
      Result<ExplodeEnd> end = ExplodeEnd::kNeedsInput;
      for (std::size_t at = 0; at < stream.size() && end && *end == ExplodeEnd::kNeedsInput; at += piece) {
        end = exploder.Feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)), sink);
      }
      if (end && *end == ExplodeEnd::kNeedsInput) end = exploder.Finish(sink);
      ASSERT_TRUE(end.has_value()) << end.error().Display();
      EXPECT_EQ(*end, ExplodeEnd::kComplete);
      EXPECT_TRUE(sink.output == data);
      EXPECT_LE(sink.largest, ExplodeStream::kBlockBytes + kExplodeHeadroom);
    }
    // Cut short, fed in pieces: the error of the whole stream cut alike.
    const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    ExplodeStream exploder(tables(), data.size());
    Collect sink;
    for (std::size_t at = 0; at < cut.size(); at += 7) {
      ASSERT_TRUE(exploder.Feed(std::span(cut).subspan(at, std::min<std::size_t>(7, cut.size() - at)), sink));
    }
    const auto pieces = exploder.Finish(sink);
    const auto whole = Explode(cut, tables());
    ASSERT_FALSE(pieces.has_value());
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(pieces.error().Display(), whole.error().Display());
  }
}

}  // namespace
}  // namespace zelnora::blast
