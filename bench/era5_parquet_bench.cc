// Mapping throughput of a reanalysis Parquet file through
// global.copernicus_era5, and the memory the mapping takes beyond the
// payload and its output: the file is read a batch of at most 1024 rows at
// a time, so the decoded publisher table is never whole.
//
// Usage: era5_parquet_bench [rows]

#include <arrow/api.h>
#include <arrow/io/memory.h>
#include <parquet/arrow/writer.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <random>
#include <vector>

#include "sources/source_registry.h"

namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM") in KiB.
long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.starts_with(prefix)) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return 0;
}

// Restarts the peak resident size from the current one, so that the peak
// measured next belongs to the mapping alone.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A grid of `rows` cells with every column the source reads.
std::vector<std::uint8_t> ReanalysisFile(std::int64_t rows) {
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  arrow::StringBuilder ids;
  arrow::FieldVector fields = {arrow::field("cell_id", arrow::utf8())};
  std::vector<arrow::DoubleBuilder> measures(8);
  for (const char* name : {"latitude", "longitude", "t2m_c", "t2m_max", "t2m_min", "rh", "tp_mm", "ssrd"}) {
    fields.push_back(arrow::field(name, arrow::float64()));
  }
  for (std::int64_t row = 0; row < rows; ++row) {
    (void)ids.Append(fmt::format("G{}", row));
    (void)measures[0].Append(unit(random) * 180.0 - 90.0);
    (void)measures[1].Append(unit(random) * 360.0 - 180.0);
    for (std::size_t m = 2; m < measures.size(); ++m) (void)measures[m].Append(unit(random) * 40.0);
  }
  arrow::ArrayVector columns = {ids.Finish().ValueOrDie()};
  for (auto& measure : measures) columns.push_back(measure.Finish().ValueOrDie());
  auto table = arrow::Table::Make(arrow::schema(fields), columns, rows);
  auto sink = arrow::io::BufferOutputStream::Create().ValueOrDie();
  if (!parquet::arrow::WriteTable(*table, arrow::default_memory_pool(), sink, 128 * 1024).ok()) std::exit(1);
  auto buffer = sink->Finish().ValueOrDie();
  return {buffer->data(), buffer->data() + buffer->size()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t rows = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 1'000'000;
  const std::vector<std::uint8_t> file = ReanalysisFile(rows);
  const auto registry = zelnora::sources::SourceRegistry::Build();
  const auto source = registry.Find("global.copernicus_era5").value();
  const zelnora::sources::Infrastructure infrastructure{nullptr};

  // Memory freed while the file was written goes back to the system first,
  // so that the mapping cannot hide in it.
  arrow::default_memory_pool()->ReleaseUnused();
  ResetPeakResident();
  const long resident_before = StatusKiB("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  const auto decoded = source->decode_payload(file, zelnora::FetchRequest{}, infrastructure);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!decoded) {
    std::fprintf(stderr, "%s\n", decoded.error().Display().c_str());
    return 1;
  }
  std::int64_t mapped = 0;
  std::int64_t largest = 0;
  std::int64_t output_bytes = 0;
  for (const auto& batch : decoded->batches) {
    mapped += batch->num_rows();
    largest = std::max(largest, batch->num_rows());
    for (const auto& column : batch->columns()) {
      for (const auto& buffer : column->data()->buffers) output_bytes += buffer ? buffer->size() : 0;
    }
  }
  const double growth_mib = static_cast<double>(StatusKiB("VmHWM") - resident_before) / 1024.0;
  const double seconds = elapsed.count();
  std::printf("%lld rows (%.1f MiB Parquet) in %.3f s = %.0f rows/s; %zu batches, largest %lld rows\n",
              static_cast<long long>(mapped), static_cast<double>(file.size()) / 1048576.0, seconds,
              static_cast<double>(mapped) / seconds, decoded->batches.size(), static_cast<long long>(largest));
  std::printf("peak resident growth while mapping %.1f MiB, of which the output batches hold %.1f MiB\n",
              growth_mib, static_cast<double>(output_bytes) / 1048576.0);
  return 0;
}
