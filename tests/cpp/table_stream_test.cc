/*
 * Checks that a TableStream fed a DBF or DBC file in pieces of any size hands its sink batches
 * that join into the table the whole-file decoders give, and that it fails with the same message
 * when the file is damaged. FedInPieces makes a stream over a Batches sink, feeds consecutive
 * slices and then calls Finish. Whole is the direct path: ReadDbf on the bytes, after
 * decompression for DBC. AsDbc turns a sample DBF into a DBC, keeping its header as is and
 * imploding the record bytes with the shared decompressor's tables.
 */
#include "codecs/table_stream.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "dbf_fixture.h"
#include "support/dcl_encoder.h"

namespace zelnora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using dbf::testing::FieldSpec;
using dbf::testing::MakeDbf;
using dbf::testing::Record;

// Sink that keeps every batch in arrival order and accepts each one with success.
class Batches final : public dbf::RecordBatchSink {
 public:
  Status Accept(std::shared_ptr<arrow::RecordBatch> batch) override {
    batches.push_back(std::move(batch));
    return {};
  }
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
};

// A character field of 7, a numeric of 3 and a date of 8, so every sample value must fit those
// widths.
const std::vector<FieldSpec> kFields = {{"CODMUN", 'C', 7}, {"IDADE", 'N', 3}, {"DTOBITO", 'D', 8}};

// Ten records, the third and the eighth deleted.
Bytes SampleDbf(std::int64_t declared = -1) {
  std::vector<std::string> records;
  for (int i = 0; i < 10; ++i) {
    // For i = 3 the record holds "3550313", "21" and "20220313"; the largest age, 63, still fits
    // three digits.
    records.push_back(Record({"35503" + std::to_string(10 + i), std::to_string(i * 7), "202203" + std::to_string(10 + i)},
                             kFields, i == 2 || i == 7 ? '*' : ' '));
  }
  // The damaged-file test passes 12 as `declared`, more than the ten records written.
  return MakeDbf(kFields, records, declared);
}

Bytes AsDbc(const Bytes& dbf) {
  // The DBF header length sits little-endian in bytes 8 and 9; for example, 0x81 and 0x00 give
  // 129.
  const std::size_t header_size = dbf[8] | (std::size_t{dbf[9]} << 8);
  const auto decompressor = blast::DbcDecompressor::Shared().value();
  return testing::MakeDbc(std::span(dbf).first(header_size),
                          testing::Implode(std::span(dbf).subspan(header_size), decompressor->tables()));
}

// The batches of `file` fed in pieces of `piece` bytes, or the error.
Result<std::vector<std::shared_ptr<arrow::RecordBatch>>> FedInPieces(TableFormat format, const Bytes& file,
                                                                      std::size_t piece, std::int64_t batch_rows) {
  Batches kept;
  auto stream = TableStream::Make(format, kept, batch_rows).value();
  for (std::size_t at = 0; at < file.size(); at += piece) {
    // The last slice is shorter: 100 bytes in pieces of 23 give slices at 0, 23, 46 and 69, then a
    // final 8 bytes at 92. The first failing Feed ends the run, and later bytes are never fed.
    if (Status fed = stream->Feed(std::span(file).subspan(at, std::min(piece, file.size() - at))); !fed) {
      return Fail(fed.error());
    }
  }
  // A failure from Finish is returned the same way as a Feed failure, so a check that only
  // completes at the end still surfaces; callers compare only the message.
  if (Status finished = stream->Finish(); !finished) return Fail(finished.error());
  return kept.batches;
}

// What the whole-file decoders make of `file`: one batch, or the error.
Result<std::shared_ptr<arrow::RecordBatch>> Whole(TableFormat format, const Bytes& file) {
  // Any format other than DBF is decompressed first.
  if (format == TableFormat::kDbf) return dbf::ReadDbf(file);
  auto dbf = blast::DbcDecompressor::Shared().value()->Decompress(file);
  if (!dbf) return Fail(dbf.error());
  return dbf::ReadDbf(*dbf);
}

// However the bytes arrive, the batches (of at most the rows asked, all of
// one schema) hold exactly the table the whole file decodes to.
TEST(TableStreamTest, PiecesOfAnySizeGiveTheWholeTableInBoundedBatches) {
  for (const TableFormat format : {TableFormat::kDbf, TableFormat::kDbc}) {
    const Bytes file = format == TableFormat::kDbc ? AsDbc(SampleDbf()) : SampleDbf();
    const auto whole = Whole(format, file).value();
    // Ten records less the two deleted.
    ASSERT_EQ(whole->num_rows(), 8);
    // Pieces of 1, 3 and 23 bytes cut the header and the records at many different offsets; the
    // last size feeds everything at once.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{23}, file.size()}) {
      SCOPED_TRACE(::testing::Message() << (format == TableFormat::kDbc ? "dbc " : "dbf ") << piece);
      const auto batches = FedInPieces(format, file, piece, 3);
      ASSERT_TRUE(batches.has_value()) << batches.error().Display();
      // Eight rows in batches of at most three make three batches.
      ASSERT_EQ(batches->size(), 3u);
      for (const auto& batch : *batches) {
        EXPECT_LE(batch->num_rows(), 3);
        // EXPECT_EQ on shared_ptr compares pointers, so all batches must share one schema object,
        // not just equal ones.
        EXPECT_EQ(batch->schema(), batches->front()->schema());
      }
      const auto joined = arrow::ConcatenateRecordBatches(*batches).ValueOrDie();
      // Equals compares the schema and every value, so a lost, doubled or reordered row fails the
      // test.
      EXPECT_TRUE(joined->Equals(*whole));
    }
  }
}

// A table without live records still yields one batch, of its columns.
TEST(TableStreamTest, TableWithoutLiveRecordsYieldsOneEmptyBatch) {
  // The only record is marked deleted with '*'.
  const Bytes file = MakeDbf(kFields, {Record({"3550308", "1", "20220101"}, kFields, '*')});
  const auto batches = FedInPieces(TableFormat::kDbf, file, 5, 3);
  ASSERT_TRUE(batches.has_value());
  // Even with no rows, one batch comes out, so the caller still learns the columns.
  ASSERT_EQ(batches->size(), 1u);
  EXPECT_EQ((*batches)[0]->num_rows(), 0);
  EXPECT_EQ((*batches)[0]->num_columns(), 3);
}

// Files cut short, or wrong from their first bytes, fail fed in pieces
// exactly as they fail whole, whatever batches went out before.
TEST(TableStreamTest, DamagedFilesFailInPiecesAsTheyFailWhole) {
  const Bytes dbf = SampleDbf();
  const Bytes dbc = AsDbc(dbf);
  Bytes tiny_header = dbf;
  // A header size of 20 is smaller than the 32-byte fixed DBF header, let alone its field
  // descriptors.
  tiny_header[8] = 20;
  tiny_header[9] = 0;
  const struct {
    const char* what;
    TableFormat format;
    Bytes file;
  } cases[] = {
      {"dbf of 20 bytes", TableFormat::kDbf, Bytes(dbf.begin(), dbf.begin() + 20)},
      {"dbf header cut", TableFormat::kDbf, Bytes(dbf.begin(), dbf.begin() + 70)},
      {"dbf header size 20", TableFormat::kDbf, tiny_header},
      {"dbf declaring 12 records", TableFormat::kDbf, SampleDbf(12)},
      {"dbf records cut", TableFormat::kDbf, Bytes(dbf.begin(), dbf.end() - 30)},
      {"dbc of 12 bytes", TableFormat::kDbc, Bytes(dbc.begin(), dbc.begin() + 12)},
      {"dbc header cut", TableFormat::kDbc, Bytes(dbc.begin(), dbc.begin() + 60)},
      {"dbc stream cut", TableFormat::kDbc, Bytes(dbc.begin(), dbc.end() - 10)},
      {"dbc declaring 12 records", TableFormat::kDbc, AsDbc(SampleDbf(12))},
  };
  // Each case must first fail whole, so the pieces are compared against a real error.
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    const auto whole = Whole(test_case.format, test_case.file);
    ASSERT_FALSE(whole.has_value());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{9}, test_case.file.size()}) {
      // With batches of two rows, some batches may already have reached the sink before the error;
      // the message must still match.
      const auto pieces = FedInPieces(test_case.format, test_case.file, piece, 2);
      ASSERT_FALSE(pieces.has_value()) << piece;
      EXPECT_EQ(pieces.error().Display(), whole.error().Display()) << piece;
    }
  }
}

}  // namespace
}  // namespace zelnora
