// Explode throughput: the table-driven decoder against the bit-at-a-time
// reference on the same generated streams (DBF-like records, 64 MiB), in
// MB of output per second of CPU time, best of several runs.
//
//   build/bench/bench/explode_bench [path/to/file.dbc ...]

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "reference_explode.h"
#include "support/dcl_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zelnora::blast::ExplodeTables;

// 64 MiB is 67 108 864 bytes of records before compression.
constexpr std::size_t kRecordAreaSize = std::size_t{64} << 20;
constexpr int kRuns = 3;

// Fixed-width records in the manner of a DATASUS table: codes from small
// vocabularies, dates, right-aligned numbers, free text and blank fields.
Bytes GenerateRecords(std::size_t size) {
  std::mt19937 random(20220601);
  std::vector<std::string> municipalities;
  // 224 draws from 220000 to 229998, so codes can repeat and the vocabulary stays small.
  for (int i = 0; i < 224; ++i) municipalities.push_back(std::to_string(220000 + random() % 9999));
  const char* const names[] = {"HOSPITAL REGIONAL", "UNIDADE BASICA DE SAUDE", "CENTRO DE SAUDE",
                               "POSTO DE SAUDE", "CLINICA ESPECIALIZADA", "LABORATORIO"};
  // Left-aligns `text` in a cell of exactly `width` bytes, cutting or padding with spaces.
  const auto field = [](Bytes& record, const std::string& text, std::size_t width) {
    std::string cell = text.substr(0, width);
    cell.resize(width, ' ');
    record.insert(record.end(), cell.begin(), cell.end());
  };
  Bytes data;
  // Each record is 195 bytes, so the last one overshoots `size` by less than 512 bytes and the
  // reserve covers it.
  data.reserve(size + 512);
  while (data.size() < size) {
    Bytes record = {' '};  // deletion flag
    field(record, municipalities[random() % municipalities.size()], 6);
    field(record, std::to_string(2000000 + random() % 8000000), 7);
    field(record, std::string(names[random() % 6]) + " " + std::to_string(random() % 300), 60);
    // Always eight characters: 2022, then 05 or 06, then a day from 10 to 27.
    field(record, std::to_string(2022) + (random() % 2 ? "06" : "05") + std::to_string(10 + random() % 18), 8);
    for (int i = 0; i < 12; ++i) {
      const std::string number = random() % 3 ? std::to_string(random() % 50) : "";
      // Two numbers in three hold 0 to 49, right-aligned in six columns; the rest are blank.
      field(record, std::string(6 - std::min<std::size_t>(6, number.size()), ' ') + number, 6);
    }
    // Three observation fields in four are blank.
    field(record, random() % 4 ? "" : "OBSERVACAO " + std::to_string(random()), 40);
    field(record, random() % 2 ? "S" : "N", 1);
    data.insert(data.end(), record.begin(), record.end());
  }
  // Cuts the last record short so the output is exactly `size` bytes.
  data.resize(size);
  return data;
}

// CPU time of this thread: the machine running the benchmarks is shared,
// and wall time would mostly measure the neighbours.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Decode>
double BestSeconds(Decode&& decode) {
  // Keeps the smallest CPU time of kRuns, the run least disturbed by other work.
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const double start = ThreadSeconds();
    decode();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

bool Measure(const char* label, const Bytes& stream, const ExplodeTables& tables) {
  Bytes fast_output;
  Bytes reference_output;
  const double fast = BestSeconds([&] { fast_output = zelnora::blast::Explode(stream, tables).value(); });
  const double reference = BestSeconds([&] { reference_output = zelnora::reference::Explode(stream, tables).value(); });
  // Both decoders must produce identical bytes; otherwise the timing is not reported and the
  // program exits with 1.
  if (fast_output != reference_output) {
    std::fprintf(stderr, "%s: outputs differ\n", label);
    return false;
  }
  const double megabytes = static_cast<double>(fast_output.size()) / 1e6;
  // MB/s counts output bytes; the ratio is reference time over fast time, so 0.5 s against 0.1 s
  // prints 5.00x.
  std::printf("%-34s %8.1f MB out, %7.1f MB in | table-driven %8.1f MB/s | bit-at-a-time %7.1f MB/s | %5.2fx\n",
              label, megabytes, static_cast<double>(stream.size()) / 1e6, megabytes / fast, megabytes / reference,
              reference / fast);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto decompressor = zelnora::blast::DbcDecompressor::Make();
  if (!decompressor) return 1;
  const ExplodeTables tables = decompressor->tables();

  const Bytes records = GenerateRecords(kRecordAreaSize);
  bool ok = true;
  // The same records are compressed twice, with plain and then with coded literals, so the two
  // lines differ only in the stream.
  for (const bool coded : {false, true}) {
    const Bytes stream = zelnora::testing::Implode(records, tables, {coded, 6});
    ok &= Measure(coded ? "generated, coded literals, 6 bits" : "generated, plain literals, 6 bits", stream, tables);
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const Bytes dbc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Files given on the command line are skipped when too short to hold the header fields read
    // below.
    if (dbc.size() < 14) continue;
    // The header size is a little-endian 16-bit value at bytes 8 and 9: bytes 0x41, 0x01 give 321.
    const std::size_t header_size = dbc[8] | (std::size_t{dbc[9]} << 8);
    if (dbc.size() < header_size + 6) continue;
    // The compressed stream starts four bytes after the header; the check above leaves it at least
    // two bytes.
    const Bytes stream(dbc.begin() + static_cast<std::ptrdiff_t>(header_size + 4), dbc.end());
    ok &= Measure(argv[i], stream, tables);
  }
  return ok ? 0 : 1;
}
