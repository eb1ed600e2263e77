// Throughput of the DBF reader (DBF bytes to one Arrow record batch) on a
// generated table shaped like DATASUS microdata: dates, codes, small and
// large integers, decimals, flags and Latin-1 text, with a few deleted
// records and blank values.
//
// usage: dbf_reader_bench [rows] [repetitions]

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

namespace {

using zelnora::dbf::testing::FieldSpec;

// Each entry is name, dBase type (D date, C character, N numeric, F float, L logical), width and
// decimals; the widths add up to 124, so each record is 125 bytes with the deletion flag.
const FieldSpec kFields[] = {
    {"DTOBITO", 'D', 8, 0},  {"CODMUNRES", 'C', 7, 0}, {"IDADE", 'N', 3, 0},    {"SEXO", 'C', 1, 0},
    {"RACACOR", 'C', 1, 0},  {"CAUSABAS", 'C', 4, 0},  {"LOCOCOR", 'C', 40, 0}, {"PESO", 'N', 7, 2},
    {"VAL_TOT", 'F', 12, 2}, {"OBITOGRAV", 'L', 1, 0}, {"QTDFILVIVO", 'N', 10, 0}, {"OCUP", 'C', 30, 0},
};

// The split literals keep a hex escape from swallowing the letter after it: "\xdaDE" would read as
// one escape, since D and E are hex digits.
const char* const kPlaces[] = {"HOSPITAL SAO JOSE", "UNIDADE BASICA DE SAUDE", "DOMICILIO",
                               "HOSPITAL MUNICIPAL DE ORIENTA\xc7\xc3O", "PRONTO SOCORRO CENTRAL",
                               "POSTO DE SA\xda" "DE S\xc3O JO\xc3O", "VIA P\xda" "BLICA"};
const char* const kJobs[] = {"AGRICULTOR", "DONA DE CASA", "ESTUDANTE", "PEDREIRO", "APOSENTADO",
                             "T\xc9" "CNICO DE ENFERMAGEM", "COMERCI\xc1RIO", ""};

// Truncates `value` to `width` first, so the padding length never goes negative; right alignment
// puts the spaces before the text, as numeric DBF fields store it.
void Put(std::string& record, const std::string& value, std::size_t width, bool right_aligned) {
  std::string cell = value.substr(0, width);
  const std::string padding(width - cell.size(), ' ');
  record += right_aligned ? padding + cell : cell + padding;
}

std::vector<std::uint8_t> GenerateDbf(std::size_t rows) {
  std::vector<std::string> records;
  records.reserve(rows);

  std::mt19937_64 random(20220601);
  auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
  std::string record;
  for (std::size_t row = 0; row < rows; ++row) {
    // About one record in 100 starts with '*', the deleted mark; the others start with a space.
    record.assign(1, pick(100) == 0 ? '*' : ' ');
    // Days stop at 28, so every yyyymmdd date is valid in every month.
    Put(record, fmt::format("{:04}{:02}{:02}", 2000 + pick(23), 1 + pick(12), 1 + pick(28)), 8, false);
    // Codes fall in 1100015 to 6300014, always seven digits, filling the field.
    Put(record, fmt::format("{}", 1100015 + pick(5200000)), 7, false);
    // One age in 50 is blank, so the reader meets empty numeric fields.
    Put(record, pick(50) == 0 ? "" : fmt::format("{}", pick(120)), 3, true);
    Put(record, pick(2) ? "M" : "F", 1, false);
    Put(record, fmt::format("{}", 1 + pick(5)), 1, false);
    Put(record, fmt::format("{}{:03}", static_cast<char>('A' + pick(26)), pick(1000)), 4, false);
    Put(record, kPlaces[pick(std::size(kPlaces))], 40, false);
    // At most 4999.99, seven characters, the field's whole width.
    Put(record, fmt::format("{}.{:02}", pick(5000), pick(100)), 7, true);
    Put(record, fmt::format("{}.{:02}", pick(10000000), pick(100)), 12, true);
    // One flag in three is blank; the rest split evenly between T and F.
    Put(record, pick(3) == 0 ? " " : (pick(2) ? "T" : "F"), 1, false);
    // Values reach 1999999999, ten digits, the field's whole width.
    Put(record, fmt::format("{}", pick(2000000000)), 10, true);
    Put(record, kJobs[pick(std::size(kJobs))], 30, false);
    records.push_back(record);
  }
  auto bytes = zelnora::dbf::testing::MakeDbf({std::begin(kFields), std::end(kFields)}, records);
  bytes.push_back(0x1A);  // end-of-file marker after the last record
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500'000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::vector<std::uint8_t> dbf = GenerateDbf(rows);
  const double megabytes = static_cast<double>(dbf.size()) / 1e6;

  // Times are gathered first and sorted afterwards, so printing waits until every run is done.
  std::vector<double> seconds;
  std::int64_t decoded_rows = 0;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto batch = zelnora::dbf::ReadDbf(dbf);
    const auto stop = std::chrono::steady_clock::now();
    // A failed decode prints the error and ends with status 1, before any time is kept.
    if (!batch) {
      fmt::print(stderr, "{}\n", batch.error().Display());
      return 1;
    }
    // Rates use the rows the reader returns, which the report prints beside the generated count.
    decoded_rows = (*batch)->num_rows();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double best = seconds.front();
  // Index size/2 is the middle of an odd count: 7 runs give index 3.
  const double median = seconds[seconds.size() / 2];
  fmt::print("DBF de {:.1f} MB, {} registros ({} vivos), {} campos, {} repetições\n", megabytes, rows, decoded_rows,
             std::size(kFields), repetitions);
  fmt::print("melhor:  {:8.1f} MB/s  {:12.0f} linhas/s  ({:.3f} s)\n", megabytes / best,
             static_cast<double>(decoded_rows) / best, best);
  fmt::print("mediana: {:8.1f} MB/s  {:12.0f} linhas/s  ({:.3f} s)\n", megabytes / median,
             static_cast<double>(decoded_rows) / median, median);
  return 0;
}
