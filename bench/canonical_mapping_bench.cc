// Throughput of the canonical mapping of a DATASUS source (decoded DBF table
// to the source's canonical batch) on a generated table with the layout of
// the SIM death files: ddmmyyyy dates, six-digit municipality codes, the
// three-byte age code, one-byte sex and race codes, a few blanks. The DBF
// decoding of the same table is timed beside it for scale.
//
// usage: canonical_mapping_bench [rows] [repetitions]

#include <arrow/api.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "codecs/dbf/reader.h"
#include "sources/datasus/sim.h"
#include "sources/mapping/canonical_table.h"

namespace {

using zelnora::dbf::testing::FieldSpec;
using Clock = std::chrono::steady_clock;

const std::vector<FieldSpec> kFields = {
    {"NUMERODO", 'C', 8},  {"CODMUNRES", 'C', 6}, {"DTOBITO", 'C', 8}, {"CAUSABAS", 'C', 4},
    {"IDADE", 'C', 3},     {"SEXO", 'C', 1},      {"RACACOR", 'C', 1}, {"OBITOMATER", 'C', 1},
};

// Real six-digit codes, so that harmonisation does its whole work.
const char* const kMunicipalities[] = {"355030", "330455", "310620", "292740", "230440", "410690", "431490", "530010"};

std::vector<std::uint8_t> GenerateDbf(std::size_t rows) {
  std::mt19937_64 random(20220601);
  auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> records;
  records.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    const bool blank = pick(50) == 0;
    records.push_back(zelnora::dbf::testing::Record(
        {
            blank ? "" : fmt::format("{:08}", row),
            kMunicipalities[pick(std::size(kMunicipalities))],
            fmt::format("{:02}{:02}{}", 1 + pick(28), 1 + pick(12), 2000 + pick(23)),
            fmt::format("{}{:03}", static_cast<char>('A' + pick(26)), pick(1000)),
            blank ? "" : fmt::format("{}{:02}", 1 + pick(5), pick(100)),
            pick(2) ? "1" : "2",
            fmt::format("{}", 1 + pick(5)),
            pick(10) == 0 ? "1" : "2",
        },
        kFields));
  }
  return zelnora::dbf::testing::MakeDbf(kFields, records);
}

template <typename Run>
double BestSeconds(int repetitions, Run&& run) {
  double best = 1e300;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto dbf = GenerateDbf(rows);

  std::shared_ptr<arrow::RecordBatch> raw;
  const double decode = BestSeconds(repetitions, [&] { raw = zelnora::dbf::ReadDbf(dbf).value(); });

  const auto& mapping = zelnora::sources::datasus::kSim.canonical;
  const zelnora::sources::DecodedTable table(raw);
  std::shared_ptr<arrow::RecordBatch> canonical;
  const double map =
      BestSeconds(repetitions, [&] { canonical = zelnora::sources::MapTable(table, mapping).value(); });

  fmt::print("rows {}, DBF {:.1f} MiB, best of {}\n", rows, static_cast<double>(dbf.size()) / (1 << 20), repetitions);
  fmt::print("DBF decoding       {:8.1f} ms  {:6.1f} M rows/s\n", decode * 1e3, static_cast<double>(rows) / decode / 1e6);
  fmt::print("canonical mapping  {:8.1f} ms  {:6.1f} M rows/s  ({} columns)\n", map * 1e3,
             static_cast<double>(rows) / map / 1e6, canonical->num_columns());
  return 0;
}
