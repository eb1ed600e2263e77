#include "io/cache/hive_parquet_store.h"

#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <span>
#include <system_error>
#include <utility>

#include "io/cache/snapshot_parquet.h"
#include "base/uuid.h"
#include "base/unicode_text.h"
#include "base/sha256.h"
#include "io/file_lock.h"
#include "io/whole_file.h"

namespace zelnora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCatalogFileName = "snapshots.json";
constexpr std::string_view kCatalogLockFileName = "snapshots.json.lock";
constexpr std::string_view kDataFileName = "data.parquet";

std::string PartitionUf(const std::optional<std::string>& jurisdiction) {
  return jurisdiction ? ToUpperUnicode(*jurisdiction) : std::string("BR");
}

Status CreateDirectories(const fs::path& directory) {
  std::error_code failure;
  fs::create_directories(directory, failure);
  if (failure) return Fail(CoreError::Io(failure));
  return {};
}

}  // namespace

Result<HiveParquetStore> HiveParquetStore::Open(fs::path root) {
  if (Status created = CreateDirectories(root); !created) return Fail(std::move(created.error()));
  return HiveParquetStore(std::move(root));
}

fs::path HiveParquetStore::MetadataDirectory(std::string_view dataset_id) const {
  return root_ / fs::path(dataset_id) / "_metadata";
}

Result<SnapshotRecord> HiveParquetStore::StoreSnapshot(std::string_view dataset_id,
                                                       const std::optional<std::string>& jurisdiction,
                                                       std::uint16_t year, const arrow::RecordBatch& batch) const {
  Result<Uuid> snapshot_id = NewUuidV4();
  if (!snapshot_id) return Fail(std::move(snapshot_id.error()));
  SnapshotRecord record;
  record.snapshot_id = *snapshot_id;
  record.dataset_id = dataset_id;
  record.uf = PartitionUf(jurisdiction);
  record.year = year;

  const fs::path directory = fs::path(fmt::format("uf={}", record.uf)) / fmt::format("year={}", year) /
                             fmt::format("snapshot={}", FormatUuid(record.snapshot_id));
  if (Status created = CreateDirectories(root_ / directory); !created) return Fail(std::move(created.error()));
  const fs::path data_file = root_ / directory / kDataFileName;
  if (Status written = WriteSnapshotParquet(data_file, batch); !written) return Fail(std::move(written.error()));
  // The checksum is of the bytes on disk, so that it also vouches for what
  // the file system kept.
  Result<std::vector<std::uint8_t>> stored = ReadWholeFile(data_file);
  if (!stored) return Fail(std::move(stored.error()));
  record.sha256_parquet = Sha256Hex(*stored);

  record.created_at = std::chrono::system_clock::now();
  record.num_rows = static_cast<std::uint64_t>(batch.num_rows());
  record.file_path = DecodeUtf8Lossy((directory / kDataFileName).string());
  if (Status appended = AppendToCatalog(record); !appended) return Fail(std::move(appended.error()));
  return record;
}

Result<SnapshotCatalog> HiveParquetStore::ReadCatalog(std::string_view dataset_id) const {
  const fs::path catalog_file = MetadataDirectory(dataset_id) / kCatalogFileName;
  std::error_code missing;
  if (!fs::exists(catalog_file, missing) || missing) return SnapshotCatalog{};
  Result<std::vector<std::uint8_t>> bytes = ReadWholeFile(catalog_file);
  if (!bytes) return Fail(std::move(bytes.error()));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!IsValidUtf8(text)) return Fail(CoreError::Io(std::make_error_code(std::errc::illegal_byte_sequence)));
  return ParseCatalog(text);
}

Status HiveParquetStore::AppendToCatalog(const SnapshotRecord& record) const {
  const fs::path directory = MetadataDirectory(record.dataset_id);
  if (Status created = CreateDirectories(directory); !created) return Fail(std::move(created.error()));
  // Read, append and replace run under the dataset's lock: a concurrent
  // writer that read the catalog before this one replaced it would
  // otherwise drop this record when it writes its own copy.
  Result<FileLock> lock = FileLock::Acquire(directory / kCatalogLockFileName);
  if (!lock) return Fail(std::move(lock.error()));
  Result<SnapshotCatalog> catalog = ReadCatalog(record.dataset_id);
  if (!catalog) return Fail(std::move(catalog.error()));
  catalog->snapshots.push_back(record);
  const std::string text = SerializeCatalog(*catalog);
  return ReplaceFileAtomically(directory / kCatalogFileName,
                               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<std::optional<CachedSnapshot>> HiveParquetStore::LoadLatestSnapshot(
    std::string_view dataset_id, const std::optional<std::string>& jurisdiction, std::uint16_t year,
    UtcTime instant) const {
  const std::string uf = PartitionUf(jurisdiction);
  Result<SnapshotCatalog> catalog = ReadCatalog(dataset_id);
  if (!catalog) return Fail(std::move(catalog.error()));
  const SnapshotRecord* newest = nullptr;
  for (const SnapshotRecord& record : catalog->snapshots) {
    if (record.uf != uf || record.year != year || record.created_at > instant) continue;
    // ">=" lets the later-listed of two equally old records win.
    if (newest == nullptr || record.created_at >= newest->created_at) newest = &record;
  }
  if (newest == nullptr) return std::nullopt;
  const Uuid chosen = newest->snapshot_id;

  // The catalog is read again so that the record returned is the one on
  // disk now, not the one seen before the choice was made.
  Result<SnapshotCatalog> current = ReadCatalog(dataset_id);
  if (!current) return Fail(std::move(current.error()));
  for (SnapshotRecord& record : current->snapshots) {
    if (record.snapshot_id != chosen) continue;
    Result<std::shared_ptr<arrow::RecordBatch>> batch = ReadSnapshotParquet(root_ / fs::path(record.file_path));
    if (!batch) return Fail(std::move(batch.error()));
    return CachedSnapshot{std::move(record), std::move(*batch)};
  }
  return Fail(CoreError::NotFound(fmt::format("Snapshot {} não encontrado", FormatUuid(chosen))));
}

}  // namespace zelnora
