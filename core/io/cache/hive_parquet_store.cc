/*
 * Keeps snapshots of request results as Parquet files in a Hive-style folder tree, with one
 * append-only JSON-lines catalog per request under the dataset's _metadata folder. StoreSnapshot
 * first takes the dataset's file lock and clears whatever interrupted stores left in staging. It
 * then reads or repairs the catalog and skips the write when the newest record already came from
 * downloads with the same digests. Otherwise it writes the file in staging, leaves a pending note,
 * renames the folder into place and appends the record. The pending note is the state shared
 * between a store and the recovery run by the next store. LoadLatestSnapshot and ReadCatalog only
 * read: they parse catalogs and re-check each candidate file through CheckSnapshotFile before
 * serving it.
 */
#include "io/cache/hive_parquet_store.h"

#include <arrow/buffer.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "base/sha256.h"
#include "base/unicode_text.h"
#include "base/uuid.h"
#include "io/cache/snapshot_parquet.h"
#include "io/file_lock.h"
#include "io/system_error_text.h"
#include "io/whole_file.h"

namespace zelnora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataFileName = "data.parquet";
constexpr std::string_view kLockFileName = "snapshots.lock";
constexpr std::string_view kCatalogFolder = "requests";
constexpr std::string_view kStagingFolder = "staging";

// Cache errors name the path first, then the system's description of the code.
CoreError PathFailure(const fs::path& path, std::error_code code) {
  return CoreError::Cache(fmt::format("{}: {}", path.string(), DescribeSystemError(code)));
}

// Must be called right after the failing system call, before anything else can overwrite errno.
std::error_code LastSystemError() { return {errno, std::generic_category()}; }

Status CreateDirectories(const fs::path& directory) {
  std::error_code failure;
  fs::create_directories(directory, failure);
  if (failure) return Fail(PathFailure(directory, failure));
  return {};
}

// Flushes a directory's entries, so that a file moved into it survives a
// crash. Best effort: a file system that cannot sync directories still
// holds the file.
void SyncDirectory(const fs::path& directory) {
  // When open fails, for example because the path is not a directory, the flush is skipped
  // silently.
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

// A parsed catalog together with the offset where the next append must start, so that a torn tail
// can be cut off.
struct CatalogText {
  CatalogContents contents;
  /// Bytes up to the end of the last complete line.
  std::size_t complete_length = 0;
};

// The catalog at `path`: empty when it does not exist, a failure when it
// exists but cannot be read.
Result<CatalogText> ReadCatalogText(const fs::path& path) {
  std::error_code unknown;
  // When existence cannot be determined, the read is still attempted, so the real error comes out
  // of ReadWholeFile.
  if (!fs::exists(path, unknown) && !unknown) return CatalogText{};
  Result<std::vector<std::uint8_t>> bytes = ReadWholeFile(path);
  if (!bytes) return Fail(std::move(bytes.error()));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const std::size_t last_line_feed = text.rfind('\n');
  CatalogText catalog;
  // Example: the text "A\nB\npar" has its last line feed at index 3, so complete_length is 4 and
  // the torn "par" is cut by the next append. With no line feed at all, complete_length is 0.
  catalog.complete_length = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
  // Invalid UTF-8 marks the whole file as damaged without parsing any line, so StoreSnapshot
  // replaces it with a catalog holding no records.
  if (!IsValidUtf8(text)) {
    catalog.contents.damage.push_back("o arquivo não é texto UTF-8");
    return catalog;
  }
  catalog.contents = ParseCatalogLines(text);
  return catalog;
}

// A store between moving its file into place and appending its record
// leaves a note in the staging folder: the snapshot's directory and its
// catalog. The note goes once the record is in.
constexpr std::string_view kPendingSuffix = ".pending";

Status WritePendingNote(const fs::path& note, const fs::path& directory, const fs::path& catalog) {
  // The directory goes on the first line and the catalog after it; RecoverInterruptedStores splits
  // at the first line feed and takes everything after it as the catalog path.
  const std::string text = directory.string() + "\n" + catalog.string();
  Status written =
      ReplaceFileAtomically(note, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) return Fail(CoreError::Cache(fmt::format("{}: {}", note.string(), written.error().message())));
  return {};
}

// Whatever interrupted stores left. Only a store holding the dataset's
// lock writes in the staging folder, and the lock dies with its holder, so
// while it is held everything found there is abandoned: staged files go,
// and a snapshot moved into place whose record never made it into its
// catalog goes too, so that no reader of the dataset meets it.
void RecoverInterruptedStores(const fs::path& staging) {
  std::error_code ignored;
  // With the error-code overload, a folder that cannot be opened gives an end iterator, so a
  // missing staging folder means nothing to recover.
  for (const auto& entry : fs::directory_iterator(staging, ignored)) {
    const fs::path& path = entry.path();
    if (path.extension() == kPendingSuffix) {
      Result<std::vector<std::uint8_t>> note = ReadWholeFile(path);
      // An unreadable note yields empty text, which has no line feed, so only the note itself is
      // removed and its directory is left as it is.
      const std::string text = note ? std::string(note->begin(), note->end()) : std::string();
      const std::size_t line_feed = text.find('\n');
      if (line_feed != std::string::npos) {
        const fs::path directory = text.substr(0, line_feed);
        const fs::path catalog = text.substr(line_feed + 1);
        Result<CatalogText> records = ReadCatalogText(catalog);
        const std::string snapshot_folder = directory.filename().string();
        // A record matches when its id, formatted as snapshot={ID}, equals the last component of
        // the directory, which is the folder name StoreSnapshot gives it. A catalog that cannot be
        // read counts as not recorded.
        const bool recorded = records && std::ranges::any_of(records->contents.records, [&](const SnapshotRecord& r) {
          return snapshot_folder == "snapshot=" + FormatUuid(r.snapshot_id);
        });
        if (!recorded) fs::remove_all(directory, ignored);
      }
    }
    // Every entry is removed, note or staged folder, whether or not its contents were understood.
    fs::remove_all(path, ignored);
  }
}

// Appends `records` to the catalog at `path`, first dropping a torn last
// line left by an interrupted append (the file is `complete_length` bytes
// up to its last line feed). Each record goes out in one write and the
// file is flushed before this returns.
Status AppendRecords(const fs::path& path, std::size_t complete_length, const std::vector<SnapshotRecord>& records) {
  // Neither O_APPEND nor O_TRUNC is used: ftruncate and pwrite set the position explicitly, so the
  // torn tail is overwritten and the complete lines are kept.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return Fail(PathFailure(path, LastSystemError()));
  std::string lines;
  // All records are joined into one buffer, each ending in a line feed, so that a reader only ever
  // counts a record once its line is complete.
  for (const SnapshotRecord& record : records) lines.append(SerializeRecord(record)).push_back('\n');
  // Truncating to complete_length first drops any torn tail. Example: complete_length 4 and one
  // 60-byte line leave a 64-byte file.
  bool written = ::ftruncate(descriptor, static_cast<off_t>(complete_length)) == 0;
  std::size_t offset = 0;
  while (written && offset < lines.size()) {
    const ssize_t count =
        ::pwrite(descriptor, lines.data() + offset, lines.size() - offset, static_cast<off_t>(complete_length + offset));
    // A write interrupted by a signal is retried; any other failure, or a write of zero bytes,
    // ends the loop.
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) offset += static_cast<std::size_t>(count);
  }
  written = written && ::fsync(descriptor) == 0;
  const std::error_code failure = written ? std::error_code() : LastSystemError();
  // On failure the file is cut back to complete_length so that no partial record stays. The error
  // code is saved first because this call may change errno.
  if (!written) (void)::ftruncate(descriptor, static_cast<off_t>(complete_length));
  // A failing close after a good write is still reported as a failure of the append.
  const bool closed = ::close(descriptor) == 0;
  if (!written) return Fail(PathFailure(path, failure));
  if (!closed) return Fail(PathFailure(path, LastSystemError()));
  return {};
}

// Moves a damaged catalog aside, under a name that says when, and starts a
// new one with the records that could still be read.
Result<CatalogText> ReplaceDamagedCatalog(const fs::path& path, CatalogText damaged, const std::string& reason,
                                          CacheWarnings& warnings) {
  const fs::path aside = path.string() + ".corrupt-" + FormatRfc3339(std::chrono::system_clock::now());
  // Renaming keeps the damaged bytes intact beside the new catalog. When the move is refused,
  // nothing is rewritten and the caller fails.
  if (::rename(path.c_str(), aside.c_str()) != 0) return Fail(PathFailure(path, LastSystemError()));
  warnings.push_back(fmt::format(
      "O catálogo de snapshots {} estava danificado ({}) e foi movido para {}; um catálogo novo foi iniciado com os "
      "{} registros legíveis.",
      path.string(), reason, aside.string(), damaged.contents.records.size()));
  // Appending at length 0 to the now-vacant path creates a fresh file holding only the readable
  // records; with none, the file is empty.
  if (Status rewritten = AppendRecords(path, 0, damaged.contents.records); !rewritten) {
    return Fail(std::move(rewritten.error()));
  }
  CatalogText fresh;
  fresh.contents.records = std::move(damaged.contents.records);
  std::error_code unknown;
  // Every rewritten line ends in a line feed, so the whole file size is the complete length for
  // the next append.
  fresh.complete_length = static_cast<std::size_t>(fs::file_size(path, unknown));
  return fresh;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  // Example: {"a", "b"} gives "a; b", and an empty list gives an empty text.
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

bool SameDigests(const std::vector<SnapshotDownload>& left, const std::vector<SnapshotDownload>& right) {
  // Only the digests are compared, pairwise in order and with equal counts required; URIs, times
  // and sizes may differ.
  return std::ranges::equal(left, right, [](const auto& a, const auto& b) { return a.sha256 == b.sha256; });
}

// Whether `path` is `root` or lies below it, both free of links.
bool IsInside(const fs::path& path, const fs::path& root) {
  // The comparison goes component by component: /c/x/a lies inside /c/x, but /c/xy does not,
  // unlike with a string prefix test. Both paths come from fs::canonical, so no link or ".." is
  // left in them.
  const auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

}  // namespace

Result<HiveParquetStore> HiveParquetStore::Open(fs::path root) {
  // Missing parents are created, and a root that already exists is accepted.
  if (Status created = CreateDirectories(root); !created) return Fail(std::move(created.error()));
  return HiveParquetStore(std::move(root));
}

fs::path HiveParquetStore::MetadataDirectory(std::string_view dataset_id) const {
  // Each dataset keeps its metadata inside its own folder, beside its partitions.
  return root_ / fs::path(dataset_id) / "_metadata";
}

fs::path HiveParquetStore::CatalogFile(const SnapshotKey& key, const fs::path& partition) const {
  // A digest names the file: partition paths may be longer than a file
  // name can be, and each record carries its full request anyway.
  return MetadataDirectory(key.dataset_id) / kCatalogFolder / (Sha256Hex(partition.string()) + ".jsonl");
}

Result<StoredSnapshot> HiveParquetStore::StoreSnapshot(const SnapshotKey& key,
                                                       const std::shared_ptr<arrow::Schema>& schema,
                                                       const std::vector<std::shared_ptr<arrow::RecordBatch>>& batches,
                                                       std::vector<SnapshotDownload> downloads,
                                                       CacheWarnings& warnings) const {
  // A key that cannot be turned into a partition path is refused before any lock or file is
  // touched.
  Result<fs::path> partition = PartitionDirectory(key);
  if (!partition) return Fail(std::move(partition.error()));
  const fs::path metadata = MetadataDirectory(key.dataset_id);
  const fs::path staging_root = metadata / kStagingFolder;
  const fs::path catalog_file = CatalogFile(key, *partition);
  // These folders must exist before locking, since the lock file lives in the metadata folder
  // above them.
  for (const fs::path& directory : {staging_root, catalog_file.parent_path()}) {
    if (Status created = CreateDirectories(directory); !created) return Fail(std::move(created.error()));
  }
  // The lock lives until StoreSnapshot returns. It covers recovery, the digest check, the rename
  // and the append, so no other store sees any of them half done.
  Result<FileLock> lock = FileLock::Acquire(metadata / kLockFileName);
  if (!lock) return Fail(std::move(lock.error()));
  // Recovery runs before the catalog is read, so that a note left against this catalog is settled
  // first.
  RecoverInterruptedStores(staging_root);

  Result<CatalogText> catalog = ReadCatalogText(catalog_file);
  if (!catalog) {
    // An unreadable catalog is handled like a damaged one with no readable records: it is moved
    // aside and restarted empty, with the read error as the reason.
    catalog = ReplaceDamagedCatalog(catalog_file, CatalogText{}, catalog.error().Display(), warnings);
  } else if (!catalog->contents.damage.empty()) {
    const std::string reason = Joined(catalog->contents.damage);
    catalog = ReplaceDamagedCatalog(catalog_file, std::move(*catalog), reason, warnings);
  }
  // Replacement itself can fail, for instance when the rename is refused, and the store then ends
  // before writing anything.
  if (!catalog) return Fail(std::move(catalog.error()));

  // An empty downloads list never counts as unchanged, so such a request is always written anew.
  if (!downloads.empty() && !catalog->contents.records.empty()) {
    const SnapshotRecord& newest = catalog->contents.records.back();
    std::shared_ptr<arrow::Buffer> unused;
    // Only the last record is considered. Its file is re-checked on disk, and if it no longer
    // passes, a new snapshot is written instead of reporting the damaged one.
    if (newest.key == key && SameDigests(newest.downloads, downloads) && !CheckSnapshotFile(newest, *schema, unused)) {
      return StoredSnapshot{newest, true};
    }
  }

  Result<Uuid> snapshot_id = NewUuidV4();
  if (!snapshot_id) return Fail(std::move(snapshot_id.error()));
  // The folder name carries the fresh id, and recovery matches that name against catalog records.
  const std::string snapshot_folder = fmt::format("snapshot={}", FormatUuid(*snapshot_id));
  const fs::path staged = staging_root / snapshot_folder;
  const fs::path relative_directory = fs::path(key.dataset_id) / *partition / snapshot_folder;
  const fs::path final_directory = root_ / relative_directory;
  std::error_code ignored;
  // fail removes the staged folder on every later error; remove_all does nothing when the path is
  // already gone.
  auto fail = [&](CoreError error) -> Result<StoredSnapshot> {
    fs::remove_all(staged, ignored);
    return Fail(std::move(error));
  };

  if (Status created = CreateDirectories(staged); !created) return fail(std::move(created.error()));
  Result<WrittenSnapshot> written = WriteSnapshotParquet(staged / kDataFileName, schema, batches);
  if (!written) return fail(std::move(written.error()));
  // The note is named after the snapshot id and is written before the rename. A crash after the
  // move then still leaves recovery a way to find the placed directory.
  const fs::path pending_note = staging_root / (FormatUuid(*snapshot_id) + std::string(kPendingSuffix));
  if (Status noted = WritePendingNote(pending_note, final_directory, catalog_file); !noted) {
    return fail(std::move(noted.error()));
  }
  // Used once the note exists: the rename may already have happened, so the final directory and
  // the note are removed before the staged folder.
  auto fail_placed = [&](CoreError error) -> Result<StoredSnapshot> {
    fs::remove_all(final_directory, ignored);
    fs::remove(pending_note, ignored);
    return fail(std::move(error));
  };
  if (Status created = CreateDirectories(final_directory.parent_path()); !created) {
    return fail_placed(std::move(created.error()));
  }
  // The staged folder moves in one step, so readers of the tree see either no snapshot folder or a
  // complete one.
  if (::rename(staged.c_str(), final_directory.c_str()) != 0) {
    return fail_placed(PathFailure(final_directory, LastSystemError()));
  }
  // Flushing the parent makes the new entry durable before its record is appended.
  SyncDirectory(final_directory.parent_path());

  SnapshotRecord record;
  record.snapshot_id = *snapshot_id;
  record.key = key;
  record.num_rows = 0;
  // num_rows is the sum over all batches; CheckSnapshotFile later compares it with the row count
  // read from the file.
  for (const auto& batch : batches) record.num_rows += static_cast<std::uint64_t>(batch->num_rows());
  // Stored relative to the root and made valid UTF-8 for the JSON line; CheckSnapshotFile refuses
  // absolute paths and ".." components.
  record.file_path = DecodeUtf8Lossy((relative_directory / kDataFileName).string());
  record.sha256_parquet = std::move(written->sha256);
  record.downloads = std::move(downloads);
  // Taken under the lock, so that the catalog's order is the order of time.
  record.created_at = std::chrono::system_clock::now();
  // Appending from complete_length replaces any torn tail. The catalog read earlier under this
  // lock is still current, because no other store can append meanwhile.
  if (Status appended = AppendRecords(catalog_file, catalog->complete_length, {record}); !appended) {
    return fail_placed(std::move(appended.error()));
  }
  // The note goes only after the record is flushed. A crash before this point leaves a note whose
  // record recovery finds, so the directory is kept.
  fs::remove(pending_note, ignored);
  return StoredSnapshot{std::move(record), false};
}

std::optional<std::string> HiveParquetStore::CheckSnapshotFile(const SnapshotRecord& record,
                                                               const arrow::Schema& expected_schema,
                                                               std::shared_ptr<arrow::Buffer>& contents) const {
  const fs::path recorded(record.file_path);
  // An absolute path or one that climbs with ".." is refused before the disk is touched.
  if (recorded.is_absolute() || std::ranges::find(recorded, fs::path("..")) != recorded.end()) {
    return fmt::format("o caminho registrado '{}' sai da pasta do cache", record.file_path);
  }
  std::error_code failure;
  // Both the root and the file are resolved through links, so IsInside compares real locations and
  // a link leading outside the root is refused.
  const fs::path root = fs::canonical(root_, failure);
  if (failure) return fmt::format("a pasta do cache {} está inacessível: {}", root_.string(), DescribeSystemError(failure));
  const fs::path file = fs::canonical(root_ / recorded, failure);
  if (failure) return fmt::format("o arquivo está inacessível: {}", DescribeSystemError(failure));
  if (!IsInside(file, root)) {
    return fmt::format("o arquivo leva, por link simbólico, para {}, fora da pasta do cache", file.string());
  }
  Result<std::vector<std::uint8_t>> bytes = ReadWholeFile(file);
  if (!bytes) return fmt::format("o arquivo não pôde ser lido: {}", bytes.error().message());
  // The whole file is hashed before it is parsed; a mismatch means the bytes changed after the
  // record was written.
  if (Sha256Hex(*bytes) != record.sha256_parquet) {
    return "o SHA-256 do arquivo difere do registrado no catálogo (arquivo alterado ou substituído)";
  }
  // The buffer takes the bytes over and is handed back through contents, so the caller decodes
  // them without reading the file again.
  contents = arrow::Buffer::FromVector(std::move(*bytes));
  Result<SnapshotFileShape> shape = ReadSnapshotShape(contents);
  if (!shape) return fmt::format("o arquivo não é um Parquet legível: {}", shape.error().message());
  if (static_cast<std::uint64_t>(shape->num_rows) != record.num_rows) {
    return fmt::format("o arquivo tem {} linhas e o catálogo registra {}", shape->num_rows, record.num_rows);
  }
  // Field metadata is ignored, but names, types and column order must match.
  if (!shape->schema->Equals(expected_schema, /*check_metadata=*/false)) {
    return fmt::format("as colunas do arquivo não são as da fonte '{}'", record.key.dataset_id);
  }
  return std::nullopt;
}

std::optional<CachedSnapshot> HiveParquetStore::LoadLatestSnapshot(const SnapshotKey& key,
                                                                   const arrow::Schema& expected_schema,
                                                                   UtcTime instant, CacheWarnings& warnings) const {
  Result<fs::path> partition = PartitionDirectory(key);
  if (!partition) return std::nullopt;  // such a request is never stored
  const fs::path catalog_file = CatalogFile(key, *partition);
  // Unlike StoreSnapshot, a read never repairs anything: a catalog that fails only adds a warning.
  Result<CatalogText> catalog = ReadCatalogText(catalog_file);
  if (!catalog) {
    warnings.push_back(fmt::format("O catálogo de snapshots {} não pôde ser lido: {}", catalog_file.string(),
                                   catalog.error().Display()));
    return std::nullopt;
  }
  if (!catalog->contents.damage.empty()) {
    warnings.push_back(fmt::format("O catálogo de snapshots {} está danificado ({}); os registros legíveis foram usados.",
                                   catalog_file.string(), Joined(catalog->contents.damage)));
  }

  std::vector<const SnapshotRecord*> candidates;
  for (const SnapshotRecord& record : catalog->contents.records) {
    // created_at <= instant lets a caller ask for the cache as it stood at an earlier moment.
    if (record.key == key && record.created_at <= instant) candidates.push_back(&record);
  }
  // Newest first; of two equally old records the later-listed one first.
  std::ranges::reverse(candidates);
  // Reversing first makes the stable sort keep later-listed records ahead among equal times.
  // Example: A and B both at 10:00, listed as A then B, come out as B, A.
  std::ranges::stable_sort(candidates, std::ranges::greater(), &SnapshotRecord::created_at);

  for (const SnapshotRecord* record : candidates) {
    std::shared_ptr<arrow::Buffer> contents;
    std::optional<std::string> problem = CheckSnapshotFile(*record, expected_schema, contents);
    if (!problem) {
      // A file can pass every check and still fail full decoding; that too moves on to the next
      // candidate.
      Result<std::shared_ptr<arrow::RecordBatch>> batch = ReadSnapshotParquet(contents);
      if (batch) return CachedSnapshot{*record, std::move(*batch)};
      problem = fmt::format("o arquivo não pôde ser decodificado: {}", batch.error().message());
    }
    warnings.push_back(fmt::format("Snapshot {} ({}) ignorado: {}.", FormatUuid(record->snapshot_id),
                                   record->file_path, *problem));
  }
  // Reached when there is no candidate or every candidate failed, each failure having left one
  // warning.
  return std::nullopt;
}

std::vector<SnapshotRecord> HiveParquetStore::ReadCatalog(std::string_view dataset_id) const {
  std::vector<SnapshotRecord> records;
  std::error_code ignored;
  // A missing requests folder gives no records rather than an error.
  for (const auto& entry : fs::directory_iterator(MetadataDirectory(dataset_id) / kCatalogFolder, ignored)) {
    if (entry.path().extension() != ".jsonl") continue;
    Result<CatalogText> catalog = ReadCatalogText(entry.path());
    // Unreadable catalogs are skipped, and the damage notes of readable ones are dropped without a
    // warning.
    if (!catalog) continue;
    for (SnapshotRecord& record : catalog->contents.records) records.push_back(std::move(record));
  }
  // Stable: records with equal creation times keep their catalog order, and catalogs keep the
  // order in which the folder listed them.
  std::ranges::stable_sort(records, std::ranges::less(), &SnapshotRecord::created_at);
  return records;
}

}  // namespace zelnora
