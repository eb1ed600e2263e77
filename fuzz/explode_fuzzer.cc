// Explodes arbitrary streams and checks the table-driven decoder against
// the bit-at-a-time reference: same bytes on success, same message on
// failure.

#include <cstdlib>
#include <cstdio>

#include "codecs/blast/dbc_decompressor.h"
#include "reference_explode.h"

namespace {

const zelnora::blast::DbcDecompressor& Decompressor() {
  static const zelnora::blast::DbcDecompressor decompressor = *zelnora::blast::DbcDecompressor::Make();
  return decompressor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  const auto tables = Decompressor().tables();
  const auto fast = zelnora::blast::Explode(stream, tables);
  const auto reference = zelnora::reference::Explode(stream, tables);
  if (fast.has_value() != reference.has_value()) {
    std::fprintf(stderr, "explode and reference disagree on success\n");
    std::abort();
  }
  if (fast.has_value() ? *fast != *reference : fast.error().message() != reference.error().message()) {
    std::fprintf(stderr, "explode and reference disagree: %s\n",
                 fast.has_value() ? "bytes" : fast.error().message().c_str());
    std::abort();
  }
  return 0;
}
