/*
 * Tests DbcDecompressor, which turns a .dbc container back into DBF bytes: a DBF header, four more
 * bytes, then a PKWARE DCL stream. The inputs come from the support encoder (Implode,
 * DclStreamWriter and MakeDbc), built with the decompressor's own tables() so that encoder and
 * decoder agree on the codes. ExpectFailure checks each failure against the exact Decompress error
 * text. One decompressor is made for the suite and shared by all tests. Published files are
 * compared by size and SHA-256 only when the shared data directory holds them.
 */
#include "codecs/blast/dbc_decompressor.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/dcl_encoder.h"

namespace zelnora::blast {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::DclStreamWriter;

class DbcDecompressorTest : public ::testing::Test {
 protected:
  // Make() runs once for the whole suite, and the instance lives until TearDownTestSuite; every
  // test reaches it through decompressor().
  static void SetUpTestSuite() { decompressor_ = new DbcDecompressor(DbcDecompressor::Make().value()); }
  static void TearDownTestSuite() { delete decompressor_; }

  static const DbcDecompressor& decompressor() { return *decompressor_; }

  // A DBF header of `size` bytes with its size at offset 8 and `last` at
  // its final position.
  static Bytes Header(std::size_t size, std::uint8_t last) {
    Bytes header(size);
    // The filler cycles through 50 different bytes, so a header that is copied shifted or out of
    // order fails the byte-for-byte comparisons.
    for (std::size_t i = 0; i < size; ++i) header[i] = static_cast<std::uint8_t>(0x40 + i % 50);
    // The size is written little-endian at bytes 8 and 9: Header(0x1234, ...) stores 0x34 and then
    // 0x12, which reads back as 4660.
    header[8] = static_cast<std::uint8_t>(size);
    header[9] = static_cast<std::uint8_t>(size >> 8);
    header[size - 1] = last;
    return header;
  }

  static void ExpectFailure(const Bytes& dbc, const std::string& message) {
    const auto result = decompressor().Decompress(dbc);
    ASSERT_FALSE(result.has_value()) << message;
    EXPECT_EQ(result.error().kind(), ErrorKind::kDecompression);
    // Display() adds the kind's label in front, so comparing the whole string checks both the
    // label and the exact message.
    EXPECT_EQ(result.error().Display(), "Erro de descompressão: " + message);
  }

  static inline DbcDecompressor* decompressor_ = nullptr;
};

TEST_F(DbcDecompressorTest, RebuildsHeaderAndExplodesRecords) {
  const Bytes records(5000, 'R');
  // The stream is built with the decompressor's own tables(), so both sides use the same codes.
  const Bytes stream = testing::Implode(records, decompressor().tables(), {true, 4});
  const Bytes header = Header(97, 0x00);
  Bytes dbc = testing::MakeDbc(header, stream);

  const auto dbf = decompressor().Decompress(dbc);
  ASSERT_TRUE(dbf.has_value()) << dbf.error().message();
  ASSERT_EQ(dbf->size(), header.size() + records.size());
  // The header's last byte was given as 0x00, so only the first 96 bytes are compared; the output
  // holds 0x0D at offset 96 in its place.
  EXPECT_TRUE(std::equal(header.begin(), header.end() - 1, dbf->begin()));
  EXPECT_EQ((*dbf)[96], 0x0D);
  EXPECT_TRUE(std::equal(records.begin(), records.end(), dbf->begin() + 97));

  // Any checksum is accepted, and bytes after the end code are ignored.
  dbc[97] ^= 0xFF;
  // dbc[97] is the first of the four bytes after the 97-byte header; the three bytes appended here
  // come after the stream's end.
  dbc.insert(dbc.end(), {1, 2, 3});
  EXPECT_EQ(decompressor().Decompress(dbc).value(), *dbf);
}

TEST_F(DbcDecompressorTest, ChecksContainerInOrder) {
  // Each case passes every earlier check and breaks only the next one, so the message shows which
  // check runs at which step. 13 bytes is one short of the 14-byte minimum, and an empty file
  // reports 0.
  ExpectFailure(Bytes(13, 0x00), "Arquivo .dbc inválido ou truncado: possui apenas 13 bytes (mínimo exigido: 14)");
  ExpectFailure(Bytes{}, "Arquivo .dbc inválido ou truncado: possui apenas 0 bytes (mínimo exigido: 14)");

  Bytes long_file(5000, 0x00);
  long_file[8] = 31;
  // 5000 bytes clear the length check, and byte 8 = 31 is one below the 32-byte header minimum.
  ExpectFailure(long_file, "Tamanho do cabeçalho DBF inválido: 31 bytes (mínimo esperado: 32 bytes)");

  const Bytes header = Header(0x1234, 0x0D);
  // A 4660-byte header cut to 100 bytes: the header size plus the four bytes after it must fit in
  // the file.
  ExpectFailure(Bytes(header.begin(), header.begin() + 100),
                "Inconsistência de cabeçalho DBC: header_size (4660) + 4 excede o tamanho total (100)");
  Bytes one_short = Header(32, 0x0D);
  one_short.insert(one_short.end(), 3, 0x00);
  // 32 + 4 = 36 bytes are needed and only 35 are present, which is the smallest failing case.
  ExpectFailure(one_short, "Inconsistência de cabeçalho DBC: header_size (32) + 4 excede o tamanho total (35)");

  // With the header and its four bytes complete, a stream of 0 or 1 bytes cannot hold the two DCL
  // header bytes.
  for (const std::size_t stream_size : {0u, 1u}) {
    const Bytes dbc = testing::MakeDbc(Header(32, 0x0D), Bytes(stream_size, 0x00));
    ExpectFailure(dbc, "Fluxo PKWARE DCL vazio ou truncado (menos de 2 bytes de cabeçalho)");
  }

  // Explode failures come through unchanged.
  ExpectFailure(testing::MakeDbc(Header(32, 0x0D), Bytes{0x00, 0x03}),
                "Tamanho de dicionário inválido no cabeçalho DCL: 3 (esperado entre 4 e 6)");
  // Dictionary size 4 is accepted, but the stream ends right after its two header bytes.
  ExpectFailure(testing::MakeDbc(Header(32, 0x0D), Bytes{0x00, 0x04}), "Fim prematuro do fluxo binário");
}

// The record area may hold what the header declares (records, end marker and
// 64 KiB of slack) and not a byte more; a stream that expands further fails
// before the excess is allocated.
TEST_F(DbcDecompressorTest, RecordAreaIsBoundedByTheDeclaredTable) {
  // Builds a .dbc whose stream expands to exactly `bytes` record bytes: one literal space, then
  // matches at distance 1 that repeat it.
  const auto dbc_expanding_to = [](std::size_t bytes) {
    Bytes header = Header(64, 0x0D);
    header[4] = 3;  // three records of 100 bytes
    header[5] = header[6] = header[7] = 0;
    // A record length of 100 at bytes 10 and 11, so the table declares 3 × 100 record bytes.
    header[10] = 100;
    header[11] = 0;
    DclStreamWriter writer(decompressor().tables(), {false, 4});
    writer.Literal(' ');
    for (std::size_t left = bytes - 1; left > 0;) {
      // Matches of 2 to 518 bytes; never leave a single byte over.
      std::size_t length = std::min<std::size_t>(left, 518);
      // A remainder of 1 cannot be written as a match. For example, 519 bytes left becomes 517 and
      // then 2, not 518 and then 1.
      if (left - length == 1) --length;
      writer.Match(static_cast<unsigned>(length), 1);
      left -= length;
    }
    writer.EndOfStream();
    return testing::MakeDbc(header, writer.Finish());
  };
  // 300 record bytes plus 65536 bytes of slack gives 65836, the limit named in the error.
  constexpr std::size_t kLimit = 3 * 100 + 64 * 1024;

  const auto whole = decompressor().Decompress(dbc_expanding_to(kLimit));
  ASSERT_TRUE(whole.has_value()) << whole.error().Display();
  // The 64-byte header followed by all 65836 record bytes.
  EXPECT_EQ(whole->size(), 64 + kLimit);

  const std::string oversized =
      "Os registros descomprimidos excedem o que o cabeçalho DBF declara: 3 registros de 100 bytes (limite de 65836 "
      "bytes, com folga para o fim do arquivo). O arquivo .dbc está corrompido; baixe-o novamente";
  // One byte over the limit already fails, with the same message as a huge expansion.
  ExpectFailure(dbc_expanding_to(kLimit + 1), oversized);
  // About 190 MB from one megabyte of stream.
  ExpectFailure(dbc_expanding_to(std::size_t{190} << 20), oversized);
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file as bytes; binary mode keeps every byte as stored.
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Sha256Hex(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  // A one-shot SHA-256 of the whole buffer; digest_size comes back as 32 for this algorithm.
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < digest_size; ++i) {
    constexpr char kDigits[] = "0123456789abcdef";
    // Each byte gives two lowercase hex digits, high nibble first, so 0x3e gives "3e".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

TEST_F(DbcDecompressorTest, PublishedFilesMatchReferenceDigests) {
  const struct {
    const char* name;
    std::size_t header_size;
    std::size_t dbf_size;
    const char* sha256;
  } cases[] = {
      {"STPI2206.dbc", 6689, 2036622, "3edd17f5c270c5289d7d69e73ce9ef30dedcb7bc021966102832bbdf65913a33"},
      {"sids.dbc", 481, 17282, "22f28a22e2df2806d148faca86a075b5fa54be37ab8355d02eb43805e1f06e8e"},
  };
  for (const auto& test_case : cases) {
    const std::filesystem::path path = std::filesystem::path(ZELNORA_SHARED_DATA_DIR) / test_case.name;
    // GTEST_SKIP returns from the test body, so a missing first file also leaves the later case
    // unchecked.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " não está disponível";
    const Bytes dbc = ReadFile(path);
    const auto dbf = decompressor().Decompress(dbc);
    ASSERT_TRUE(dbf.has_value()) << test_case.name << ": " << dbf.error().Display();
    EXPECT_EQ(dbf->size(), test_case.dbf_size) << test_case.name;
    EXPECT_EQ(Sha256Hex(*dbf), test_case.sha256) << test_case.name;
    // The byte just before the records is the DBF header terminator 0x0D.
    EXPECT_EQ((*dbf)[test_case.header_size - 1], 0x0D) << test_case.name;
  }
}

}  // namespace
}  // namespace zelnora::blast
