// usage: dbc_to_dbf INPUT.dbc OUTPUT.dbf
// Writes the DBF file inside a .dbc file (seeds for the DBF reader's target).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: dbc_to_dbf INPUT.dbc OUTPUT.dbf\n", stderr);
    return 1;
  }
  std::ifstream input(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> dbc{std::istreambuf_iterator<char>(input), {}};
  const auto decompressor = zelnora::blast::DbcDecompressor::Make();
  if (!decompressor) return 1;
  const auto dbf = decompressor->Decompress(dbc);
  if (!dbf) {
    std::fprintf(stderr, "%s\n", dbf.error().Display().c_str());
    return 1;
  }
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(dbf->data()), std::streamsize(dbf->size()));
  return 0;
}
