// Decompresses arbitrary .dbc files and checks the container rules: the
// header is copied with its terminator rebuilt and the record area is what
// the reference decoder explodes from the bytes after the checksum.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "codecs/blast/dbc_decompressor.h"
#include "reference_explode.h"

namespace {

const zelnora::blast::DbcDecompressor& Decompressor() {
  static const zelnora::blast::DbcDecompressor decompressor = *zelnora::blast::DbcDecompressor::Make();
  return decompressor;
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "container rule broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> dbc(data, size);
  const auto dbf = Decompressor().Decompress(dbc);
  if (!dbf.has_value()) {
    Check(dbf.error().kind() == zelnora::ErrorKind::kDecompression, "error kind");
    return 0;
  }
  Check(size >= 14, "minimum size");
  const std::size_t header_size = data[8] | (std::size_t{data[9]} << 8);
  Check(header_size >= 32 && size >= header_size + 6, "header size");
  Check(dbf->size() >= header_size, "output holds the header");
  Check(std::equal(data, data + header_size - 1, dbf->begin()), "header copied");
  Check((*dbf)[header_size - 1] == 0x0D, "header terminator");
  const auto records = zelnora::reference::Explode(dbc.subspan(header_size + 4), Decompressor().tables());
  Check(records.has_value(), "reference explodes the record area");
  Check(std::equal(records->begin(), records->end(), dbf->begin() + static_cast<std::ptrdiff_t>(header_size),
                   dbf->end()),
        "record area");
  return 0;
}
