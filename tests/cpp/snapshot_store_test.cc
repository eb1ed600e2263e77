#include "io/cache/hive_parquet_store.h"

#include <arrow/api.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <parquet/arrow/reader.h>
#include <parquet/file_reader.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "io/cache/snapshot_catalog.h"
#include "base/sha256.h"
#include "io/whole_file.h"

namespace zelnora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kDataset = "datasus.sim";

std::shared_ptr<arrow::RecordBatch> SampleBatch(std::int64_t rows) {
  arrow::Int64Builder ids;
  arrow::StringBuilder codes;
  arrow::DoubleBuilder weights;
  arrow::UInt8Builder groups;
  for (std::int64_t i = 0; i < rows; ++i) {
    EXPECT_TRUE(ids.Append(i * 7).ok());
    EXPECT_TRUE(codes.Append(fmt::format("{:07}", 3550308 + i % 13)).ok());
    EXPECT_TRUE((i % 5 == 0 ? weights.AppendNull() : weights.Append(static_cast<double>(i) / 3)).ok());
    EXPECT_TRUE(groups.Append(static_cast<std::uint8_t>(i % 19)).ok());
  }
  return arrow::RecordBatch::Make(
      arrow::schema({arrow::field("id", arrow::int64()), arrow::field("municipality", arrow::utf8()),
                     arrow::field("weight", arrow::float64()), arrow::field("group", arrow::uint8())}),
      rows,
      {ids.Finish().ValueOrDie(), codes.Finish().ValueOrDie(), weights.Finish().ValueOrDie(),
       groups.Finish().ValueOrDie()});
}

SnapshotRecord Record(const char* id, std::string uf, std::int32_t year, UtcTime created_at) {
  return {*ParseUuid(id), std::string(kDataset), std::move(uf), year, created_at, 10,
          fmt::format("uf=SP/year={}/snapshot={}/data.parquet", year, id), std::string(64, 'c')};
}

class SnapshotStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / fmt::format("zelnora-store-{}-{}", ::getpid(),
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path CatalogFile() const { return root_ / kDataset / "_metadata" / "snapshots.json"; }

  std::string CatalogText() const {
    std::ifstream file(CatalogFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  void WriteCatalog(std::string_view text) const {
    fs::create_directories(CatalogFile().parent_path());
    std::ofstream(CatalogFile(), std::ios::binary) << text;
  }

  fs::path root_;
};

TEST(SnapshotCatalogTest, WritesRecordsInFixedKeyOrderAndReadsThemBack) {
  const UtcTime created = std::chrono::sys_days{std::chrono::year{2025} / 1 / 2} + 3h + 4min + 5s + 600ms;
  SnapshotCatalog catalog;
  catalog.snapshots.push_back(Record("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0", "SP", 2022, created));
  catalog.snapshots.back().num_rows = 18446744073709551615u;
  const std::string text = SerializeCatalog(catalog);
  EXPECT_EQ(text, R"({
  "snapshots": [
    {
      "snapshot_id": "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0",
      "dataset_id": "datasus.sim",
      "uf": "SP",
      "year": 2022,
      "created_at": "2025-01-02T03:04:05.600Z",
      "num_rows": 18446744073709551615,
      "file_path": "uf=SP/year=2022/snapshot=0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0/data.parquet",
      "sha256_parquet": "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"
    }
  ]
})");
  const SnapshotCatalog read = ParseCatalog(text).value();
  ASSERT_EQ(read.snapshots.size(), 1u);
  EXPECT_EQ(SerializeCatalog(read), text);
  EXPECT_EQ(SerializeCatalog({}), "{\n  \"snapshots\": []\n}");
}

TEST(SnapshotCatalogTest, ReadsTolerantlyButRefusesMissingDuplicatedOrMalformedFields) {
  const std::string record_tail =
      R"("dataset_id":"datasus.sim","uf":"SP","year":2022,"created_at":"2025-01-02T00:03:04.5-03:00",)"
      R"("num_rows":3,"file_path":"f","sha256_parquet":"s")";
  const std::string id = R"("snapshot_id":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0")";
  const auto tolerant = ParseCatalog("\n{ \"extra\": {\"uf\": 1, \"uf\": 2},\"snapshots\":[{\"note\":null, " +
                                     record_tail + "," + id + "}] }\t");
  ASSERT_TRUE(tolerant.has_value()) << tolerant.error().Display();
  EXPECT_EQ(FormatRfc3339(tolerant->snapshots[0].created_at), "2025-01-02T03:03:04.500Z");

  struct Case {
    std::string text;
    std::string detail;
  };
  for (const Case& c : {
           Case{"{\"snapshots\":[{" + record_tail + "}]}", "campo obrigatório ausente: `snapshot_id`"},
           Case{"{\"snapshots\":[{" + id + "," + record_tail + ",\"uf\":\"RJ\"}]}", "campo duplicado: `uf`"},
           Case{"{\"snapshots\":[],\"snapshots\":[]}", "campo duplicado: `snapshots`"},
           Case{"{}", "campo obrigatório ausente: `snapshots`"},
           Case{"{\"snapshots\":[{\"snapshot_id\":\"x\"," + record_tail + "}]}", "valor inválido no campo `snapshot_id`"},
           Case{"{\"snapshots\":[{" + id + "," + record_tail + "}]}", ""},
       }) {
    const auto parsed = ParseCatalog(c.text);
    if (c.detail.empty()) {
      EXPECT_TRUE(parsed.has_value()) << c.text;
      continue;
    }
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().Display(), "Erro de decodificação tabular: Erro ao desserializar catálogo: " + c.detail);
  }
  for (const std::string& wrong : {std::string(R"("year":"2022")"), std::string(R"("year":2147483648)"),
                                   std::string(R"("num_rows":-1)"), std::string(R"("created_at":"ontem")")}) {
    const std::string key = wrong.substr(1, wrong.find('"', 1) - 1);
    std::string text = "{\"snapshots\":[{" + id + "," + record_tail + "}]}";
    const auto start = text.find("\"" + key + "\"");
    text.replace(start, text.find_first_of(",}", start + key.size() + 3) - start, wrong);
    const auto parsed = ParseCatalog(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().message(), fmt::format("Erro ao desserializar catálogo: valor inválido no campo `{}`", key));
  }
  const auto malformed = ParseCatalog("{\"snapshots\": [");
  ASSERT_FALSE(malformed.has_value());
  EXPECT_TRUE(malformed.error().message().starts_with("Erro ao desserializar catálogo: [json.exception.parse_error"))
      << malformed.error().message();
}

TEST_F(SnapshotStoreTest, StoresEachBatchAsItsOwnSnapshotWithTheChecksumOfTheFileOnDisk) {
  const HiveParquetStore store = HiveParquetStore::Open(root_).value();
  const auto first = store.StoreSnapshot(kDataset, "sp", 2022, *SampleBatch(3)).value();
  const std::string after_first = CatalogText();
  const auto second = store.StoreSnapshot(kDataset, "sp", 2022, *SampleBatch(4)).value();
  EXPECT_NE(first.snapshot_id, second.snapshot_id);

  const SnapshotCatalog catalog = store.ReadCatalog(kDataset).value();
  ASSERT_EQ(catalog.snapshots.size(), 2u);
  EXPECT_EQ(FormatUuid(catalog.snapshots[0].snapshot_id), FormatUuid(first.snapshot_id));
  EXPECT_EQ(catalog.snapshots[1].num_rows, 4u);
  // The first record's text is kept as it was when the second is appended.
  EXPECT_TRUE(CatalogText().starts_with(after_first.substr(0, after_first.size() - 6)));
  EXPECT_FALSE(CatalogText().ends_with("\n"));
  for (const SnapshotRecord& record : catalog.snapshots) {
    EXPECT_EQ(record.uf, "SP");
    EXPECT_EQ(record.file_path,
              fmt::format("uf=SP/year=2022/snapshot={}/data.parquet", FormatUuid(record.snapshot_id)));
    EXPECT_EQ(record.sha256_parquet, Sha256Hex(ReadWholeFile(root_ / record.file_path).value()));
  }

  // Files are created as any program's would be: 0666 less the umask (the
  // catalog too, although it is written through a temporary file).
  const mode_t umask_value = ::umask(0);
  ::umask(umask_value);
  const auto expected_permissions = static_cast<fs::perms>(0666 & ~umask_value);
  EXPECT_EQ(fs::status(root_ / first.file_path).permissions(), expected_permissions);
  EXPECT_EQ(fs::status(CatalogFile()).permissions(), expected_permissions);

  // Written uncompressed, whatever the writer's default codec.
  auto reader = parquet::ParquetFileReader::OpenFile((root_ / first.file_path).string());
  const auto metadata = reader->metadata();
  for (int column = 0; column < metadata->num_columns(); ++column) {
    EXPECT_EQ(metadata->RowGroup(0)->ColumnChunk(column)->compression(), parquet::Compression::UNCOMPRESSED);
  }
}

TEST_F(SnapshotStoreTest, LoadsBackAStoredBatchUnchanged) {
  const HiveParquetStore store = HiveParquetStore::Open(root_).value();
  const auto batch = SampleBatch(5000);
  ASSERT_TRUE(store.StoreSnapshot(kDataset, std::nullopt, 2020, *batch).has_value());
  const auto loaded = store.LoadLatestSnapshot(kDataset, std::nullopt, 2020, std::chrono::system_clock::now()).value();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->record.uf, "BR");
  EXPECT_TRUE(loaded->batch->schema()->Equals(*batch->schema())) << loaded->batch->schema()->ToString();
  EXPECT_TRUE(loaded->batch->Equals(*batch));
}

TEST_F(SnapshotStoreTest, ChoosesTheNewestMatchingRecordNotLaterThanTheInstant) {
  const HiveParquetStore store = HiveParquetStore::Open(root_).value();
  std::vector<SnapshotRecord> stored;
  for (const auto& [uf, year] : std::vector<std::pair<std::string, std::uint16_t>>{
           {"SP", 2019}, {"SP", 2020}, {"SP", 2020}, {"SP", 2020}, {"RJ", 2020}}) {
    stored.push_back(store.StoreSnapshot(kDataset, uf, year, *SampleBatch(year - 2000 + uf.size())).value());
  }
  // Rewrite the ages: the 2019 snapshot is the newest of all, records 1 and
  // 2 are equally old, record 3 lies in the future of the instant asked.
  const UtcTime instant = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1};
  SnapshotCatalog catalog{stored};
  catalog.snapshots[0].created_at = instant;
  catalog.snapshots[1].created_at = instant - 1h;
  catalog.snapshots[2].created_at = instant - 1h;
  catalog.snapshots[3].created_at = instant + 1ns;
  catalog.snapshots[4].created_at = instant;
  WriteCatalog(SerializeCatalog(catalog));

  const auto chosen = store.LoadLatestSnapshot(kDataset, "sp", 2020, instant).value();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(FormatUuid(chosen->record.snapshot_id), FormatUuid(stored[2].snapshot_id));
  EXPECT_EQ(chosen->batch->num_rows(), 22);
  EXPECT_FALSE(store.LoadLatestSnapshot(kDataset, "SP", 2021, instant).value().has_value());
  EXPECT_FALSE(store.LoadLatestSnapshot(kDataset, "SP", 2020, instant - 2h).value().has_value());
  EXPECT_FALSE(store.LoadLatestSnapshot("datasus.sih", "SP", 2020, instant).value().has_value());
}

TEST_F(SnapshotStoreTest, ReportsBrokenCatalogsAndDataFiles) {
  const HiveParquetStore store = HiveParquetStore::Open(root_).value();
  const auto record = store.StoreSnapshot(kDataset, "AC", 2021, *SampleBatch(0)).value();
  const auto now = std::chrono::system_clock::now();
  const auto empty = store.LoadLatestSnapshot(kDataset, "AC", 2021, now);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Display(), "Erro de decodificação tabular: Arquivo Parquet vazio ou corrompido");

  std::ofstream(root_ / record.file_path, std::ios::trunc) << "não é parquet";
  const auto corrupt = store.LoadLatestSnapshot(kDataset, "AC", 2021, now);
  ASSERT_FALSE(corrupt.has_value());
  EXPECT_EQ(corrupt.error().kind(), ErrorKind::kDecoding);

  fs::remove(root_ / record.file_path);
  const auto missing = store.LoadLatestSnapshot(kDataset, "AC", 2021, now);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::kIo);

  WriteCatalog("{\"snapshots\": [}");
  const auto store_failure = store.StoreSnapshot(kDataset, "AC", 2021, *SampleBatch(1));
  const auto load_failure = store.LoadLatestSnapshot(kDataset, "AC", 2021, now);
  ASSERT_FALSE(store_failure.has_value());
  ASSERT_FALSE(load_failure.has_value());
  EXPECT_TRUE(store_failure.error().message().starts_with("Erro ao desserializar catálogo: "));
  EXPECT_EQ(load_failure.error().message(), store_failure.error().message());

  WriteCatalog("{\"snapshots\": [\"\xFF\"]}");
  EXPECT_EQ(store.ReadCatalog(kDataset).error().kind(), ErrorKind::kIo);

  std::ofstream(root_ / "arquivo") << "x";
  EXPECT_EQ(HiveParquetStore::Open(root_ / "arquivo" / "cache").error().kind(), ErrorKind::kIo);
}

// Two processes storing into one root at the same time: every record
// survives and every checksum matches its file.
TEST_F(SnapshotStoreTest, ConcurrentProcessesLoseNoRecord) {
  constexpr int kSnapshotsPerProcess = 50;
  std::vector<pid_t> children;
  for (const char* uf : {"PE", "BA"}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto store = HiveParquetStore::Open(root_);
      bool ok = store.has_value();
      for (int i = 0; ok && i < kSnapshotsPerProcess; ++i) {
        ok = store->StoreSnapshot(kDataset, uf, 2022, *SampleBatch(i + 1)).has_value();
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const SnapshotCatalog catalog = HiveParquetStore::Open(root_)->ReadCatalog(kDataset).value();
  ASSERT_EQ(catalog.snapshots.size(), 2u * kSnapshotsPerProcess);
  std::set<std::string> ids;
  std::map<std::string, std::uint64_t> next_rows{{"PE", 1}, {"BA", 1}};
  for (const SnapshotRecord& record : catalog.snapshots) {
    ids.insert(FormatUuid(record.snapshot_id));
    // Each process's records keep their own append order.
    EXPECT_EQ(record.num_rows, next_rows[record.uf]++);
    EXPECT_EQ(record.sha256_parquet, Sha256Hex(ReadWholeFile(root_ / record.file_path).value()));
  }
  EXPECT_EQ(ids.size(), catalog.snapshots.size());
  // Only the catalog and its lock remain: no temporary file is left over.
  std::set<std::string> metadata_files;
  for (const auto& entry : fs::directory_iterator(CatalogFile().parent_path())) {
    metadata_files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(metadata_files, (std::set<std::string>{"snapshots.json", "snapshots.json.lock"}));
}

}  // namespace
}  // namespace zelnora
