// The cost of storing one snapshot as the cache grows: the median time of
// a store into a dataset that already holds 5 snapshots and one that holds
// 500, first when those are of other requests (other states and months),
// then when they are all of the request being stored.
//
// Usage: snapshot_store_bench [rows_per_snapshot] [timed_stores]

#include <arrow/api.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "io/cache/hive_parquet_store.h"

namespace {

namespace fs = std::filesystem;
using zelnora::CacheWarnings;
using zelnora::HiveParquetStore;
using zelnora::SnapshotDownload;
using zelnora::SnapshotKey;

std::shared_ptr<arrow::RecordBatch> Batch(std::int64_t rows) {
  arrow::Int64Builder ids;
  arrow::StringBuilder codes;
  for (std::int64_t i = 0; i < rows; ++i) {
    (void)ids.Append(i);
    (void)codes.Append(fmt::format("{:07}", 3550308 + i % 97));
  }
  return arrow::RecordBatch::Make(arrow::schema({arrow::field("id", arrow::int64()), arrow::field("code", arrow::utf8())}),
                                  rows, {ids.Finish().ValueOrDie(), codes.Finish().ValueOrDie()});
}

SnapshotKey KeyNumber(int number) {
  static constexpr const char* kUfs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                                         "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
  return SnapshotKey{"datasus.sih", kUfs[number % 27], 2000 + number / (27 * 12), static_cast<std::uint8_t>(1 + number / 27 % 12), {}};
}

int g_digest = 0;

void Store(const HiveParquetStore& store, const SnapshotKey& key, const std::shared_ptr<arrow::RecordBatch>& batch) {
  CacheWarnings warnings;
  const std::vector<SnapshotDownload> downloads = {{"ftp://bench/RD.dbc", fmt::format("{:064}", ++g_digest), {}, 1}};
  if (!store.StoreSnapshot(key, batch->schema(), {batch}, downloads, warnings)) std::abort();
}

// The median time, in milliseconds, of `timed` stores into a dataset that
// holds `existing` snapshots beforehand.
double MedianStoreMs(int existing, bool same_request, int timed, std::int64_t rows) {
  const fs::path root = fs::temp_directory_path() / fmt::format("zelnora-store-bench-{}", ::getpid());
  fs::remove_all(root);
  const HiveParquetStore store = HiveParquetStore::Open(root).value();
  const auto batch = Batch(rows);
  const SnapshotKey measured = KeyNumber(9999);
  for (int i = 0; i < existing; ++i) Store(store, same_request ? measured : KeyNumber(i), batch);
  std::vector<double> times;
  for (int i = 0; i < timed; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Store(store, measured, batch);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  fs::remove_all(root);
  std::ranges::nth_element(times, times.begin() + timed / 2);
  return times[timed / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000;
  const int timed = argc > 2 ? std::atoi(argv[2]) : 30;
  fmt::print("snapshot store, {} rows a snapshot, median of {} stores\n", rows, timed);
  for (const bool same_request : {false, true}) {
    for (const int existing : {5, 500}) {
      fmt::print("  {:>3} snapshots of {:<15} before: {:7.3f} ms a store\n", existing,
                 same_request ? "the same request" : "other requests", MedianStoreMs(existing, same_request, timed, rows));
    }
  }
  return 0;
}
