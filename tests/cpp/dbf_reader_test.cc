/*
 * Tests ReadDbf, which turns the bytes of a DBF table into one Arrow RecordBatch, and
 * ParseDbfHeader, which reads the header's field list. Inputs are built with MakeDbf and Record
 * from dbf_fixture.h and then changed byte by byte to reach each header check. ErrorOf returns the
 * error's Display text and DecodingDisplay builds the expected one, so each test compares whole
 * messages. The value tests cover column types, deleted records and empty values. The last two
 * tests read shared data files, passing the .dbc ones through DbcDecompressor first, and skip when
 * those files are absent.
 */
#include <arrow/api.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "codecs/blast/dbc_decompressor.h"
#include "codecs/dbf/header.h"
#include "codecs/dbf/reader.h"

namespace zelnora::dbf {
namespace {

using testing::FieldSpec;
using testing::MakeDbf;
using testing::Record;

// Wraps a message the same way a decoding failure does, so the expected strings need not repeat
// the kind's label.
std::string DecodingDisplay(std::string message) { return CoreError::Decoding(std::move(message)).Display(); }

std::string ErrorOf(const std::vector<std::uint8_t>& bytes) {
  auto batch = ReadDbf(bytes);
  // A successful read returns a text that no error message equals, so EXPECT_EQ against a message
  // fails and prints it.
  if (batch) return "(no error)";
  // Every reader failure is expected to be a decoding error.
  EXPECT_EQ(batch.error().kind(), ErrorKind::kDecoding);
  return batch.error().Display();
}

std::shared_ptr<arrow::RecordBatch> Read(const std::vector<std::uint8_t>& bytes) {
  auto batch = ReadDbf(bytes);
  EXPECT_TRUE(batch.has_value()) << batch.error().Display();
  // On failure, the non-fatal expectation above is recorded and nullptr is returned; callers stop
  // on it with ASSERT_NE.
  return batch ? *batch : nullptr;
}

template <typename ArrayType>
const ArrayType& Column(const arrow::RecordBatch& batch, int i) {
  // Nothing is checked here: the caller names the array type that matches the column's Arrow type.
  return static_cast<const ArrayType&>(*batch.column(i));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The {} is the end-of-stream iterator, so the whole file is read.
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DbfReader, HeaderFailures) {
  // 31 bytes is one below the fixed 32-byte header.
  EXPECT_EQ(ErrorOf(std::vector<std::uint8_t>(31, 0)),
            DecodingDisplay("Cabeçalho DBF truncado: tamanho 31 bytes (mínimo exigido: 32)"));

  std::vector<std::uint8_t> header(32, 0);
  // A header size of 40 exceeds the 32 bytes present; the record length of 1 keeps the zero-length
  // check from firing first.
  header[8] = 40;
  header[10] = 1;
  EXPECT_EQ(ErrorOf(header), DecodingDisplay("Tamanho do cabeçalho DBF inválido: 40 (dados disponíveis: 32)"));
  // 31 is below the fixed header size even though it fits within the data.
  header[8] = 31;
  EXPECT_EQ(ErrorOf(header), DecodingDisplay("Tamanho do cabeçalho DBF inválido: 31 (dados disponíveis: 32)"));

  auto zero_length = MakeDbf({{"A", 'C', 1}}, {});
  // MakeDbf wrote a record length of 2 (the flag plus one byte) at bytes 10 and 11; zeroing both
  // makes it 0.
  zero_length[10] = zero_length[11] = 0;
  EXPECT_EQ(ErrorOf(zero_length), DecodingDisplay("Tamanho do registro DBF não pode ser zero"));
}

TEST(DbfReader, TableWithoutFieldsCannotBecomeABatch) {
  // A 64-byte header whose byte 32 is the terminator declares no field.
  auto bytes = MakeDbf({{"A", 'C', 1}}, {" x"});
  // MakeDbf gave a 65-byte header (32 bytes, one 32-byte descriptor and the terminator) followed
  // by a 2-byte record. Cutting to 64 bytes drops the terminator and the record.
  bytes.resize(64);
  bytes[8] = 64;
  // A terminator at byte 32, where the first descriptor would start, leaves the field list empty,
  // so no batch can be built.
  bytes[32] = 0x0D;
  const std::string error = ErrorOf(bytes);
  EXPECT_TRUE(error.starts_with(DecodingDisplay("Falha na criação do RecordBatch Apache Arrow a partir do DBF: ")))
      << error;

  // The same header with a descriptor in place of the terminator has one field.
  bytes[32] = 'A';
  // Byte 32 is again the 'A' of the descriptor, which now fills bytes 32 to 63 and ends exactly at
  // the declared header size with no terminator.
  const auto header = ParseDbfHeader(bytes);
  ASSERT_TRUE(header.has_value());
  ASSERT_EQ(header->fields.size(), 1u);
  EXPECT_EQ(header->fields[0].name, "A");
}

TEST(DbfReader, FieldNamesAndColumnTypes) {
  // Names are raw bytes. As the expected schema shows, the first name is cut at its first NUL
  // byte, "COD MUN" is cut at the space, and the last name's Latin-1 bytes become UTF-8.
  const std::vector<FieldSpec> fields = {
      {std::string("NOME\0\0X", 7), 'C', 3}, {"COD MUN", 'N', 6}, {"VALOR", 'N', 8, 2}, {"TAXA", 'F', 6},
      {"DTOBITO", 'D', 8},   {"ATIVO", 'L', 1},  {"MEMO", 'M', 10}, {"ORIENTA\xc7\xc3O", 'C', 2},
  };
  const auto batch = Read(MakeDbf(fields, {}));
  ASSERT_NE(batch, nullptr);
  // The type mapping shown here: C and M become utf8, N without decimals becomes int64, N with
  // decimals and F become float64, D becomes date32 and L becomes boolean.
  const auto expected = arrow::schema({
      arrow::field("NOME", arrow::utf8()), arrow::field("COD", arrow::int64()),
      arrow::field("VALOR", arrow::float64()), arrow::field("TAXA", arrow::float64()),
      arrow::field("DTOBITO", arrow::date32()), arrow::field("ATIVO", arrow::boolean()),
      arrow::field("MEMO", arrow::utf8()), arrow::field("ORIENTA\xc3\x87\xc3\x83O", arrow::utf8()),
  });
  // Metadata is compared as well, so the reader must attach none.
  EXPECT_TRUE(batch->schema()->Equals(*expected, /*check_metadata=*/true)) << batch->schema()->ToString();
  EXPECT_EQ(batch->num_rows(), 0);
}

TEST(DbfReader, ValuesLiveAndDeletedRecords) {
  const std::vector<FieldSpec> fields = {
      {"TXT", 'C', 8}, {"N", 'N', 5}, {"V", 'N', 6, 2}, {"D", 'D', 8}, {"L", 'L', 3},
  };
  // The second record has the deletion flag '*' and is left out, so three rows remain.
  const auto bytes = MakeDbf(fields, {
                                         Record({"  ab  ", "12", "3.00", "20240229", "  Y"}, fields),
                                         Record({"gone", "1", "1", "20240101", "T"}, fields, '*'),
                                         Record({"JOS\xc9", "1.5", "7", "20230229", " "}, fields),
                                         Record({"", "-3", "abc", "2024011", "n"}, fields),
                                     });
  const auto batch = Read(bytes);
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->num_rows(), 3);
  const auto& text = Column<arrow::StringArray>(*batch, 0);
  // Character values lose trailing spaces only. The fourth record's Latin-1 byte comes back as
  // UTF-8, and an empty value padded with spaces is null.
  EXPECT_EQ(text.GetView(0), "  ab");
  EXPECT_EQ(text.GetView(1), "JOS\xc3\x89");
  EXPECT_TRUE(text.IsNull(2));
  const auto& integers = Column<arrow::Int64Array>(*batch, 1);
  EXPECT_EQ(integers.Value(0), 12);
  // "1.5" is not an integer, so the value is null rather than cut to 1.
  EXPECT_TRUE(integers.IsNull(1));
  EXPECT_EQ(integers.Value(2), -3);
  const auto& reals = Column<arrow::DoubleArray>(*batch, 2);
  // Output rows 0 and 1 are the first and third records: "3.00" and "7" read as 3 and 7, while
  // "abc" is null.
  EXPECT_EQ(reals.Value(0), 3.0);
  EXPECT_EQ(reals.Value(1), 7.0);
  EXPECT_TRUE(reals.IsNull(2));
  const auto& dates = Column<arrow::Date32Array>(*batch, 3);
  // 19782 days after 1970-01-01: 54 × 365 = 19710, plus 13 leap days from 1972 to 2020, plus the
  // 31 + 28 days of 2024 before 29 February.
  EXPECT_EQ(dates.Value(0), 19782);
  // 2023 has no 29 February, and "2024011" padded with a space is not eight digits, so both are
  // null.
  EXPECT_TRUE(dates.IsNull(1));
  EXPECT_TRUE(dates.IsNull(2));
  const auto& flags = Column<arrow::BooleanArray>(*batch, 4);
  // "  Y" is true, an all-space value is null, and "n" is false rather than null.
  EXPECT_TRUE(flags.Value(0));
  EXPECT_TRUE(flags.IsNull(1));
  EXPECT_FALSE(flags.IsNull(2));
  EXPECT_FALSE(flags.Value(2));
}

// A table cut short has lost rows: reading the rest would pass a part for
// the whole. Bytes past the declared records (the end-of-file marker, or
// records the count does not cover) are not part of the table.
TEST(DbfReader, RecordAreaMustHoldEveryDeclaredRecord) {
  const std::vector<FieldSpec> fields = {{"N", 'N', 3}};
  std::vector<std::string> records;
  for (int i = 0; i < 7; ++i) records.push_back(Record({std::to_string(i)}, fields));
  // Seven 4-byte records are present while the header declares 10.
  auto bytes = MakeDbf(fields, records, /*record_count=*/10);
  bytes.push_back(' ');  // half of an eighth record
  bytes.push_back('9');
  // The two trailing bytes do not make an eighth complete record, so 7 are counted.
  EXPECT_EQ(ErrorOf(bytes), DecodingDisplay("Tabela DBF truncada: o cabeçalho declara 10 registros, mas o arquivo "
                                            "contém apenas 7 completos. O arquivo está incompleto; baixe-o novamente"));
  // No records at all with a count of 1; the message then uses the singular "registro".
  EXPECT_EQ(ErrorOf(MakeDbf(fields, {}, /*record_count=*/1)),
            DecodingDisplay("Tabela DBF truncada: o cabeçalho declara 1 registro, mas o arquivo contém apenas 0 "
                            "completos. O arquivo está incompleto; baixe-o novamente"));

  // With a count of 6, and seven full records plus a partial one present, only the first six are
  // read and the rest is ignored.
  bytes[4] = 6;
  const auto batch = Read(bytes);
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->num_rows(), 6);
  EXPECT_EQ(Column<arrow::Int64Array>(*batch, 0).Value(5), 5);
}

TEST(DbfReader, RecordCountFarBeyondTheDataFailsWithoutReserving) {
  // Reserving for four billion records of 255 text bytes would need about a
  // terabyte; the count is refused before anything is reserved.
  const std::vector<FieldSpec> fields = {{"T", 'C', 255}};
  // The record length is 1 + 255 = 256, so 4294967295 records would take about 1.1 TB.
  const std::string error = ErrorOf(MakeDbf(fields, {Record({"x"}, fields)}, /*record_count=*/0xFFFFFFFF));
  EXPECT_NE(error.find("declara 4294967295 registros, mas o arquivo contém apenas 1 completo."), std::string::npos)
      << error;
  // max_memory is the pool's peak allocation, so staying under 64 MiB shows that nothing near the
  // declared size was reserved.
  EXPECT_LT(arrow::default_memory_pool()->max_memory(), 64 << 20);
}

// Fields of 2 + 2 + 2 bytes after the deletion flag need records of 7 bytes:
// a shorter record length would read every value from the wrong place, a
// longer one is padding after the last field.
TEST(DbfReader, RecordLengthMustHoldTheFlagAndEveryField) {
  const std::vector<FieldSpec> fields = {{"A", 'C', 2}, {"B", 'N', 2}, {"C", 'C', 2}};
  const struct {
    std::uint8_t record_length;
    const char* error;
  } cases[] = {
      {5, "Tamanho do registro DBF inválido: o cabeçalho declara 5 bytes, mas o indicador de exclusão e os campos "
          "ocupam 7; o cabeçalho está corrompido"},
      {6, "Tamanho do registro DBF inválido: o cabeçalho declara 6 bytes, mas o indicador de exclusão e os campos "
          "ocupam 7; o cabeçalho está corrompido"},
      {7, nullptr},
      {9, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.record_length));
    // Records longer than 7 bytes get '#' padding after the last field; length 9 adds two.
    const std::string padding(c.record_length > 7 ? c.record_length - 7 : 0, '#');
    auto bytes = MakeDbf(fields, {" ab12cd" + padding, " ef34gh" + padding});
    // Overwrites the low byte of the record length MakeDbf computed (7); the high byte stays 0.
    bytes[10] = c.record_length;
    if (c.error) {
      EXPECT_EQ(ErrorOf(bytes), DecodingDisplay(c.error));
      continue;
    }
    const auto batch = Read(bytes);
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->num_rows(), 2);
    // The second record is checked so that a wrong stride between records would show up.
    EXPECT_EQ(Column<arrow::StringArray>(*batch, 0).GetView(1), "ef");
    EXPECT_EQ(Column<arrow::Int64Array>(*batch, 1).Value(1), 34);
    EXPECT_EQ(Column<arrow::StringArray>(*batch, 2).GetView(1), "gh");
  }
}

TEST(DbfReader, PaisnetFromSharedData) {
  const auto path = std::filesystem::path(ZELNORA_SHARED_DATA_DIR) / "PAISNET.DBF";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "sem " << path;
  const auto batch = Read(ReadFile(path));
  ASSERT_NE(batch, nullptr);
  // 266 records, with all three columns read as text.
  EXPECT_EQ(batch->num_rows(), 266);
  const auto expected = arrow::schema({arrow::field("ID_PAIS", arrow::utf8()),
                                       arrow::field("COPAISINF", arrow::utf8()),
                                       arrow::field("NM_PAIS", arrow::utf8())});
  EXPECT_TRUE(batch->schema()->Equals(*expected));
  const auto& names = Column<arrow::StringArray>(*batch, 2);
  EXPECT_EQ(names.GetView(0), "ILHAS GEORGIA DO SUL E ILHAS SANDWICH DO SUL");
  // The file is in code page 850, where 0x80 is "Ç"; read as ISO-8859-1 the
  // byte becomes U+0080, kept so that it can be re-read in code page 850.
  EXPECT_EQ(names.GetView(34), "SUI\xc2\x80" "A");
  EXPECT_EQ(names.GetView(47), "MO\xc2\x80" "AMBIQUE");
}

TEST(DbfReader, TablesInsideTheSharedDbcFiles) {
  const struct {
    const char* file;
    std::int64_t rows;
    std::map<std::string, int> type_counts;
    const char* float_column;
  } cases[] = {
      // DATASUS text is ISO-8859-1: row 10's REGSAUDE holds "6" and 0xBA.
      {"STPI2206.dbc", 4068, {{"string", 153}, {"int64", 55}}, nullptr},
      // Numeric fields with 3 and 6 decimals become float columns.
      {"sids.dbc", 100, {{"double", 8}, {"int64", 4}, {"string", 2}}, "AREA"},
  };
  // Made once here, outside the other test file's fixture, and used for every case.
  const auto decompressor = blast::DbcDecompressor::Make();
  ASSERT_TRUE(decompressor.has_value());
  for (const auto& c : cases) {
    const auto path = std::filesystem::path(ZELNORA_SHARED_DATA_DIR) / c.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "sem " << path;
    const auto dbf = decompressor->Decompress(ReadFile(path));
    ASSERT_TRUE(dbf.has_value()) << dbf.error().Display();
    const auto batch = Read(*dbf);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->num_rows(), c.rows) << c.file;
    std::map<std::string, int> type_counts;
    // Columns are counted by the ToString name of their type, such as 153 string and 55 int64 for
    // STPI2206.dbc.
    for (const auto& field : batch->schema()->fields()) ++type_counts[field->type()->ToString()];
    EXPECT_EQ(type_counts, c.type_counts) << c.file;
    if (!c.float_column) {
      const auto& region = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("REGSAUDE"));
      EXPECT_EQ(region.GetView(10), "6\u00ba");
    } else {
      const auto& area = static_cast<const arrow::DoubleArray&>(*batch->GetColumnByName(c.float_column));
      // Exact equality holds only if the text converts with correct rounding to the nearest
      // double, as the DbfValues tests check.
      EXPECT_EQ(area.Value(0), 0.114);
    }
  }
}

}  // namespace
}  // namespace zelnora::dbf
