// Unpacks a `.dbc` file into a DBF file with the plain bit-at-a-time
// explode decoder, whole file in memory, as the C converters that users
// run before reading a table in Python do. The stand-in for those
// converters in the end-to-end benchmark (bench/fetch_paths.py).
//
// Usage: reference_dbc_to_dbf INPUT.dbc OUTPUT.dbf

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "reference_explode.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: reference_dbc_to_dbf ENTRADA.dbc SAÍDA.dbf\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> dbc((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (dbc.size() < 14) {
    std::fprintf(stderr, "arquivo .dbc curto demais\n");
    return 1;
  }
  const std::size_t header_size = dbc[8] | (std::size_t{dbc[9]} << 8);
  const auto decompressor = zelnora::blast::DbcDecompressor::Shared();
  if (!decompressor || dbc.size() < header_size + 4) {
    std::fprintf(stderr, "cabeçalho .dbc inválido\n");
    return 1;
  }
  const auto records = zelnora::reference::Explode(std::span(dbc).subspan(header_size + 4), (*decompressor)->tables());
  if (!records) {
    std::fprintf(stderr, "%s\n", records.error().Display().c_str());
    return 1;
  }
  std::ofstream output(argv[2], std::ios::binary);
  output.write(reinterpret_cast<const char*>(dbc.data()), static_cast<std::streamsize>(header_size - 1));
  output.put('\x0D');
  output.write(reinterpret_cast<const char*>(records->data()), static_cast<std::streamsize>(records->size()));
  return output ? 0 : 1;
}
