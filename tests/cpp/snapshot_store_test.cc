/*
 * Tests HiveParquetStore and the catalog functions behind it. A stored snapshot is one
 * uncompressed Parquet file under partition folders built from the request key. The file is staged
 * first under `_metadata/staging` and described by a JSON line appended to a catalog file under
 * `_metadata/requests`. LoadLatestSnapshot keeps records for the identical key created no later
 * than the instant asked for, serves the newest whose file passes its checks, and warns about the
 * rest. The tests cover serialisation, paths, repeat downloads, tampering, damaged catalogs,
 * failed writes and killed writers.
 */
#include "io/cache/hive_parquet_store.h"

#include <arrow/api.h>
#include <arrow/io/file.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <parquet/arrow/writer.h>
#include <parquet/file_reader.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "base/sha256.h"
#include "io/cache/snapshot_catalog.h"
#include "io/whole_file.h"

namespace zelnora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Batches = std::vector<std::shared_ptr<arrow::RecordBatch>>;

constexpr std::string_view kDataset = "datasus.sih";

std::shared_ptr<arrow::Schema> SampleSchema() {
  return arrow::schema({arrow::field("id", arrow::int64()), arrow::field("municipality", arrow::utf8()),
                        arrow::field("weight", arrow::float64()), arrow::field("group", arrow::uint8())});
}

// Produces deterministic rows from first_id on. Municipality codes cycle through 13 seven-digit
// values starting at 3550308, every fifth weight (rows 0, 5, 10 and so on) is null and the rest
// are i / 3, and groups cycle from 0 to 18.
std::shared_ptr<arrow::RecordBatch> SampleBatch(std::int64_t rows, std::int64_t first_id = 0) {
  arrow::Int64Builder ids;
  arrow::StringBuilder codes;
  arrow::DoubleBuilder weights;
  arrow::UInt8Builder groups;
  for (std::int64_t i = 0; i < rows; ++i) {
    EXPECT_TRUE(ids.Append(first_id + i).ok());
    EXPECT_TRUE(codes.Append(fmt::format("{:07}", 3550308 + i % 13)).ok());
    EXPECT_TRUE((i % 5 == 0 ? weights.AppendNull() : weights.Append(static_cast<double>(i) / 3)).ok());
    EXPECT_TRUE(groups.Append(static_cast<std::uint8_t>(i % 19)).ok());
  }
  return arrow::RecordBatch::Make(SampleSchema(), rows,
                                  {ids.Finish().ValueOrDie(), codes.Finish().ValueOrDie(),
                                   weights.Finish().ValueOrDie(), groups.Finish().ValueOrDie()});
}

// Only month and filters vary; the dataset, "SP" and 2022 stay fixed, so two keys match exactly
// when their month and filters do.
SnapshotKey Key(std::optional<std::uint8_t> month = 1, std::map<std::string, std::string> filters = {}) {
  return SnapshotKey{std::string(kDataset), "SP", 2022, month, std::move(filters)};
}

// One download whose digest is its only varying part. Storing again with the digest of the newest
// snapshot is what the store reports as unchanged.
std::vector<SnapshotDownload> Downloads(std::string_view sha256) {
  return {{"ftp://ftp.datasus.gov.br/RDSP2201.dbc", std::string(sha256), UtcTime{} + 1h, 123}};
}

class SnapshotStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root is named by process id and test name, so separate processes and tests never share
    // one. Anything left by an earlier run is removed before opening.
    root_ = fs::temp_directory_path() / fmt::format("zelnora-store-{}-{}", ::getpid(),
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    store_.emplace(HiveParquetStore::Open(root_).value());
  }
  void TearDown() override { fs::remove_all(root_); }

  // Stores and expects success with no warnings, so tests can use the returned record directly.
  // The digest defaults to "a".
  SnapshotRecord Store(const SnapshotKey& key, const Batches& batches, std::string_view digest = "a") {
    CacheWarnings warnings;
    auto stored = store_->StoreSnapshot(key, SampleSchema(), batches, Downloads(digest), warnings);
    EXPECT_TRUE(stored.has_value()) << stored.error().Display();
    EXPECT_TRUE(warnings.empty());
    return stored->record;
  }

  std::optional<CachedSnapshot> Load(const SnapshotKey& key, CacheWarnings& warnings,
                                     UtcTime instant = std::chrono::system_clock::now()) const {
    return store_->LoadLatestSnapshot(key, *SampleSchema(), instant, warnings);
  }

  fs::path CatalogOf(const SnapshotRecord& record) const {
    // Finds the catalog file holding a record by searching each file under `_metadata/requests`
    // for its UUID. An empty path means no file holds it.
    for (const auto& entry : fs::directory_iterator(root_ / kDataset / "_metadata" / "requests")) {
      const auto bytes = ReadWholeFile(entry.path()).value();
      if (std::string(bytes.begin(), bytes.end()).find(FormatUuid(record.snapshot_id)) != std::string::npos) {
        return entry.path();
      }
    }
    return {};
  }

  // Appends a hand-made record to `catalog`, as another program (or a
  // tampering one) would.
  static void AppendLine(const fs::path& catalog, const std::string& line) {
    // Appends in binary mode, so the line ends in exactly one '\n' with no platform translation.
    std::ofstream(catalog, std::ios::app | std::ios::binary) << line << '\n';
  }

  fs::path root_;
  std::optional<HiveParquetStore> store_;
};

TEST(SnapshotCatalogTest, RecordsRoundTripOneALineAndRefuseMalformedFields) {
  SnapshotRecord record;
  record.snapshot_id = *ParseUuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");
  record.key = Key(7, {{"disease", "ZIKA"}});
  record.created_at = std::chrono::sys_days{std::chrono::year{2025} / 1 / 2} + 3h + 600ms;
  record.num_rows = 18446744073709551615u;
  record.file_path = "datasus.sih/uf=SP/year=2022/month=7/disease=ZIKA/snapshot=x/data.parquet";
  record.sha256_parquet = std::string(64, 'c');
  record.downloads = Downloads("b");
  // A record serialises to a single line with a fixed field order. created_at keeps its
  // milliseconds, and num_rows covers the full uint64 range.
  const std::string line = SerializeRecord(record);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_TRUE(line.starts_with(
      R"({"snapshot_id":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0","dataset_id":"datasus.sih","uf":"SP","year":2022,)"
      R"("month":7,"filters":{"disease":"ZIKA"},"created_at":"2025-01-02T03:00:00.600Z",)"))
      << line;
  const SnapshotRecord read = ParseRecord(line).value();
  EXPECT_EQ(read.key, record.key);
  EXPECT_EQ(read.downloads, record.downloads);
  EXPECT_EQ(SerializeRecord(read), line);
  // Without a month, the record serialises as "month":null and parses back unset. The cases below
  // edit that form.
  record.key.month.reset();
  EXPECT_FALSE(ParseRecord(SerializeRecord(record))->key.month.has_value());

  struct Case {
    std::string from, to, detail;
  };
  // Each case rewrites one field of the serialised record. Duplicates, a month above 255, a
  // missing month, a year written as text, negative bytes and a non-text filter value are all
  // refused with a message naming the field.
  for (const Case& c : {Case{R"("uf":"SP")", R"("uf":"SP","uf":"RJ")", "campo duplicado: `uf`"},
                        Case{R"("disease":"ZIKA")", R"("disease":"ZIKA","disease":"DENG")", "campo duplicado: `disease`"},
                        Case{R"("month":null)", R"("month":256)", "valor inválido no campo `month`"},
                        Case{R"("month":null)", R"("mes":1)", "campo obrigatório ausente: `month`"},
                        Case{R"("year":2022)", R"("year":"2022")", "valor inválido no campo `year`"},
                        Case{R"("bytes":123)", R"("bytes":-1)", "valor inválido no campo `bytes`"},
                        Case{R"({"disease":"ZIKA"})", R"({"disease":1})", "valor inválido no campo `filters`"}}) {
    std::string text = SerializeRecord(record);
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    const auto parsed = ParseRecord(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().Display(), "Erro de decodificação tabular: Erro ao desserializar catálogo: " + c.detail);
  }

  // A torn last line is the end of an interrupted append, not damage.
  const CatalogContents contents = ParseCatalogLines(line + "\n{\"lixo\n" + line + "\n" + line.substr(0, 40));
  EXPECT_EQ(contents.records.size(), 2u);
  ASSERT_EQ(contents.damage.size(), 1u);
  EXPECT_TRUE(contents.damage[0].starts_with("linha 2: Erro ao desserializar catálogo: ")) << contents.damage[0];
}

TEST_F(SnapshotStoreTest, OneSnapshotHoldsAllBatchesUnderItsRequestsPartitions) {
  // Filter keys appear sorted in the path, with text escaped: the leading '_' as %5F, '/' as %2F
  // and the space as %20. As a result, "a/../b c" stays a single folder name.
  const SnapshotKey key = Key(1, {{"type", "a/../b c"}, {"_hidden", "x"}});
  const Batches parts = {SampleBatch(3, 0), SampleBatch(2, 3), SampleBatch(4, 5)};
  const SnapshotRecord record = Store(key, parts);
  EXPECT_EQ(record.file_path, fmt::format("datasus.sih/uf=SP/year=2022/month=1/%5Fhidden=x/type=a%2F..%2Fb%20c/"
                                          "snapshot={}/data.parquet",
                                          FormatUuid(record.snapshot_id)));
  // 3 + 2 + 4 rows go into one file, whose SHA-256 the record holds.
  EXPECT_EQ(record.num_rows, 9u);
  EXPECT_EQ(record.sha256_parquet, Sha256Hex(ReadWholeFile(root_ / record.file_path).value()));
  // Staging is empty again once the file is in place.
  EXPECT_TRUE(fs::is_empty(root_ / kDataset / "_metadata" / "staging"));

  CacheWarnings warnings;
  const auto loaded = Load(key, warnings);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(warnings.empty());
  // The three batches come back as one batch equal to their concatenation.
  EXPECT_TRUE(loaded->batch->Equals(*arrow::ConcatenateRecordBatches(parts).ValueOrDie()));
  EXPECT_EQ(loaded->record.downloads, Downloads("a"));

  // Written uncompressed, whatever the writer's default codec.
  auto reader = parquet::ParquetFileReader::OpenFile((root_ / record.file_path).string());
  EXPECT_EQ(reader->metadata()->RowGroup(0)->ColumnChunk(0)->compression(), parquet::Compression::UNCOMPRESSED);

  // Partition names are refused as filter keys whatever their case, so "Month" and "UF" fail like
  // "year" and "snapshot", each as a cache error.
  for (const char* reserved : {"year", "Month", "UF", "snapshot"}) {
    auto refused = store_->StoreSnapshot(Key(1, {{reserved, "1"}}), SampleSchema(), parts, {}, warnings);
    ASSERT_FALSE(refused.has_value()) << reserved;
    EXPECT_EQ(refused.error().kind(), ErrorKind::kCache);
  }
}

TEST_F(SnapshotStoreTest, ServesOnlyTheIdenticalRequestNewestFirst) {
  // Five stores: months 1 and 7, no month, a filtered January, and a second plain January. The
  // last one uses a different digest, so it is kept as a new snapshot.
  const SnapshotRecord january = Store(Key(1), {SampleBatch(1)});
  Store(Key(7), {SampleBatch(7)});
  Store(Key(std::nullopt), {SampleBatch(12)});
  Store(Key(1, {{"disease", "DENG"}}), {SampleBatch(2)});
  const SnapshotRecord newer_january = Store(Key(1), {SampleBatch(10)}, "b");

  CacheWarnings warnings;
  EXPECT_EQ(Load(Key(1), warnings)->batch->num_rows(), 10);
  EXPECT_EQ(Load(Key(7), warnings)->batch->num_rows(), 7);
  EXPECT_EQ(Load(Key(std::nullopt), warnings)->batch->num_rows(), 12);
  EXPECT_EQ(Load(Key(1, {{"disease", "DENG"}}), warnings)->batch->num_rows(), 2);
  // Filter values must match exactly, case included, and a month never stored finds nothing rather
  // than a neighbouring one.
  EXPECT_FALSE(Load(Key(1, {{"disease", "ZIKA"}}), warnings).has_value());
  EXPECT_FALSE(Load(Key(1, {{"disease", "deng"}}), warnings).has_value());
  EXPECT_FALSE(Load(Key(2), warnings).has_value());
  // A record newer than the instant asked is not considered.
  EXPECT_EQ(Load(Key(1), warnings, newer_january.created_at - 1ns)->record.snapshot_id, january.snapshot_id);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SnapshotStoreTest, UnchangedDownloadsAddNoSnapshot) {
  const SnapshotRecord first = Store(Key(1), {SampleBatch(3)}, "same");
  CacheWarnings warnings;
  // Same key and same digest as the newest snapshot: nothing is written, and the existing record
  // comes back marked unchanged.
  auto again = store_->StoreSnapshot(Key(1), SampleSchema(), {SampleBatch(3)}, Downloads("same"), warnings);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->unchanged);
  EXPECT_EQ(again->record.snapshot_id, first.snapshot_id);
  EXPECT_EQ(store_->ReadCatalog(kDataset).size(), 1u);

  // A broken newest snapshot does not stand for the new download.
  std::ofstream(root_ / first.file_path, std::ios::app) << "x";
  // One extra byte breaks the newest snapshot's checksum, so the same digest now yields a second
  // snapshot.
  again = store_->StoreSnapshot(Key(1), SampleSchema(), {SampleBatch(3)}, Downloads("same"), warnings);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->unchanged);
  EXPECT_EQ(store_->ReadCatalog(kDataset).size(), 2u);
}

// Each tampered snapshot is skipped with a warning that names it, and the
// next newest valid one of the same request is served.
TEST_F(SnapshotStoreTest, SnapshotsThatFailTheirChecksAreNeverServed) {
  // Fifty rows, so the "fewer rows" case can show 3 against 50.
  const SnapshotRecord valid = Store(Key(1), {SampleBatch(50)});
  const fs::path catalog = CatalogOf(valid);
  ASSERT_FALSE(catalog.empty());
  // A copy kept in the root's parent, outside the cache. It is both the source for each tampered
  // copy and the target the escaping paths point at.
  const fs::path outside = root_.parent_path() / fmt::format("zelnora-outside-{}.parquet", ::getpid());
  fs::copy_file(root_ / valid.file_path, outside, fs::copy_options::overwrite_existing);
  const auto write_parquet = [](const fs::path& path, const std::shared_ptr<arrow::RecordBatch>& batch) {
    auto sink = arrow::io::FileOutputStream::Open(path.string()).ValueOrDie();
    auto table = arrow::Table::FromRecordBatches({batch}).ValueOrDie();
    ASSERT_TRUE(parquet::arrow::WriteTable(*table, arrow::default_memory_pool(), sink).ok());
    ASSERT_TRUE(sink->Close().ok());
  };

  struct Tampering {
    std::string name;
    std::function<void(SnapshotRecord&)> apply;
    std::string reason;
  };
  const std::vector<Tampering> tamperings = {
      {"swapped", [&](SnapshotRecord& r) { write_parquet(root_ / r.file_path, SampleBatch(3)); },
       "o SHA-256 do arquivo difere"},
      {"fewer rows", [&](SnapshotRecord& r) {
         // The checksum is updated to match, so only the row count can reject this file.
         write_parquet(root_ / r.file_path, SampleBatch(3));
         r.sha256_parquet = Sha256Hex(ReadWholeFile(root_ / r.file_path).value());
       }, "o arquivo tem 3 linhas e o catálogo registra 50"},
      {"foreign schema", [&](SnapshotRecord& r) {
         // Drops the weight column but keeps 50 rows and a matching checksum, so the columns are
         // the only thing left to reject the file.
         write_parquet(root_ / r.file_path, SampleBatch(50)->RemoveColumn(2).ValueOrDie());
         r.sha256_parquet = Sha256Hex(ReadWholeFile(root_ / r.file_path).value());
       }, "as colunas do arquivo não são as da fonte 'datasus.sih'"},
      {"parent path", [&](SnapshotRecord& r) { r.file_path = "../" + outside.filename().string(); },
       "sai da pasta do cache"},
      {"absolute path", [&](SnapshotRecord& r) { r.file_path = outside.string(); }, "sai da pasta do cache"},
      {"symlink out", [&](SnapshotRecord& r) {
         fs::remove(root_ / r.file_path);
         // The file is replaced by a link to the outside copy, whose content is valid, so only
         // where the link points can reject it.
         fs::create_symlink(outside, root_ / r.file_path);
       }, "fora da pasta do cache"},
  };
  for (const Tampering& tampering : tamperings) {
    SCOPED_TRACE(tampering.name);
    // A copy of the valid snapshot, listed after it as newer, then damaged.
    SnapshotRecord record = valid;
    // A fresh id and path under `adulterado`, a whole copy of the valid file, and a creation time
    // one second later make this the newest candidate for Key(1) before it is damaged.
    record.snapshot_id = NewUuidV4().value();
    record.file_path = fmt::format("{}/adulterado/{}/data.parquet", kDataset, FormatUuid(record.snapshot_id));
    fs::create_directories((root_ / record.file_path).parent_path());
    fs::copy_file(outside, root_ / record.file_path, fs::copy_options::overwrite_existing);
    record.created_at = valid.created_at + 1s;
    tampering.apply(record);
    AppendLine(catalog, SerializeRecord(record));

    CacheWarnings warnings;
    // Loading at the tampered record's own time includes it, yet the valid 50-row record must
    // still be served. Records from earlier rounds stay in the catalog, and the first warning must
    // name this round's record.
    const auto served = Load(Key(1), warnings, record.created_at);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->record.snapshot_id, valid.snapshot_id);
    EXPECT_TRUE(served->batch->Equals(*SampleBatch(50)));
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(warnings[0].starts_with(fmt::format("Snapshot {} (", FormatUuid(record.snapshot_id)))) << warnings[0];
    EXPECT_NE(warnings[0].find(tampering.reason), std::string::npos) << warnings[0];
  }
  // The outside copy sits beyond the fixture's root, so TearDown would not remove it.
  fs::remove(outside);
}

TEST_F(SnapshotStoreTest, DamagedCatalogIsMovedAsideKeepingItsReadableRecords) {
  const SnapshotRecord first = Store(Key(1), {SampleBatch(4)});
  const fs::path catalog = CatalogOf(first);
  // A second line that does not parse as a record.
  AppendLine(catalog, "{\"snapshots\": [}");

  CacheWarnings warnings;
  // Reading keeps the first record and serves it, with one warning naming the damaged line.
  ASSERT_TRUE(Load(Key(1), warnings).has_value());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("danificado (linha 2: Erro ao desserializar catálogo"), std::string::npos) << warnings[0];

  warnings.clear();
  // The next store moves the damaged catalog aside under a `.corrupt-` name and writes a new
  // catalog that keeps the readable record. Afterwards the folder holds two files, and the catalog
  // lists both the old and the new snapshot.
  auto stored = store_->StoreSnapshot(Key(1), SampleSchema(), {SampleBatch(5)}, Downloads("b"), warnings);
  ASSERT_TRUE(stored.has_value()) << stored.error().Display();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(" e foi movido para " + catalog.string() + ".corrupt-"), std::string::npos)
      << warnings[0];
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(catalog.parent_path())) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(store_->ReadCatalog(kDataset).size(), 2u);
  warnings.clear();
  // The new 5-row snapshot is the newest, and the rewritten catalog raises no warning.
  EXPECT_EQ(Load(Key(1), warnings)->batch->num_rows(), 5);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SnapshotStoreTest, FailedWritesLeaveNothingBehindAndNameThePath) {
  // A regular file where the dataset folder belongs makes the store fail with ENOTDIR, reported as
  // a cache error naming that path.
  std::ofstream(root_ / kDataset) << "um arquivo no lugar da pasta";
  CacheWarnings warnings;
  auto failed = store_->StoreSnapshot(Key(1), SampleSchema(), {SampleBatch(2)}, Downloads("a"), warnings);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), ErrorKind::kCache);
  EXPECT_NE(failed.error().message().find((root_ / kDataset).string()), std::string::npos) << failed.error().message();
  EXPECT_NE(failed.error().message().find("um arquivo ocupa o lugar de uma pasta no caminho (ENOTDIR)"),
            std::string::npos)
      << failed.error().message();
  fs::remove(root_ / kDataset);

  // A batch the writer refuses: the staged file is removed.
  const auto foreign = SampleBatch(2)->RemoveColumn(0).ValueOrDie();
  // The batch lacks the id column of the schema given, so the writer refuses it, and neither a
  // staged file nor a catalog record remains.
  failed = store_->StoreSnapshot(Key(1), SampleSchema(), {foreign}, Downloads("a"), warnings);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(fs::is_empty(root_ / kDataset / "_metadata" / "staging"));
  EXPECT_TRUE(store_->ReadCatalog(kDataset).empty());

  // What a killed store left in the staging folder goes with the next one.
  fs::create_directories(root_ / kDataset / "_metadata" / "staging" / "snapshot=abandonado");
  // Imitates what a killed store leaves behind; the next successful Store empties the staging
  // folder.
  std::ofstream(root_ / kDataset / "_metadata" / "staging" / "snapshot=abandonado" / "data.parquet") << "meio";
  Store(Key(1), {SampleBatch(2)});
  EXPECT_TRUE(fs::is_empty(root_ / kDataset / "_metadata" / "staging"));
}

// Processes storing into one root are killed at random moments, 100
// times: the catalog still loads, a torn record is never read, and every
// record's file is whole (its checksum holds).
TEST_F(SnapshotStoreTest, KilledStoresLeaveACatalogThatLoadsAndOnlyWholeFiles) {
  // A fixed seed, so the kill delays repeat from run to run.
  std::mt19937 random(20221);
  for (int kill = 0; kill < 100; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens its own store on the same root and stores forever, cycling months 1 to 3 and
    // 200 to 206 rows. Each attempt uses a unique digest, so every call writes a new snapshot
    // until SIGKILL arrives.
    if (child == 0) {
      const auto store = HiveParquetStore::Open(root_);
      CacheWarnings warnings;
      for (int i = 0;; ++i) {
        (void)store->StoreSnapshot(Key(static_cast<std::uint8_t>(1 + i % 3)), SampleSchema(),
                                   {SampleBatch(200 + i % 7)}, Downloads(fmt::format("{}-{}", kill, i)), warnings);
      }
    }
    // Kills after 0.5 to 30 ms, at a random point in some store; waitpid reaps the child before
    // the next round.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 30'000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  // A last store from this process also clears whatever the final kill left staged.
  Store(Key(2), {SampleBatch(1)}, "final");
  EXPECT_TRUE(fs::is_empty(root_ / kDataset / "_metadata" / "staging"));
  const auto records = store_->ReadCatalog(kDataset);
  EXPECT_GT(records.size(), 1u);
  // Every listed record's file is whole: its SHA-256 matches.
  for (const SnapshotRecord& record : records) {
    EXPECT_EQ(record.sha256_parquet, Sha256Hex(ReadWholeFile(root_ / record.file_path).value()));
  }
  for (std::uint8_t month = 1; month <= 3; ++month) {
    CacheWarnings warnings;
    // Month 2 must load because of the final store. Months 1 and 3 may have no record if every
    // child was killed first, but no load may raise a warning.
    EXPECT_TRUE(Load(Key(month), warnings).has_value() || month != 2);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
}

}  // namespace
}  // namespace zelnora
