// The DBF reader on arbitrary bytes. Every input must give a
// batch or a Decoding error, and a batch must be a valid Arrow batch whose
// text columns hold valid UTF-8.

#include <arrow/api.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "codecs/dbf/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto batch = zelnora::dbf::ReadDbf(std::span<const std::uint8_t>(data, size));
  if (!batch) {
    if (batch.error().kind() != zelnora::ErrorKind::kDecoding) std::abort();
    return 0;
  }
  if (!(*batch)->ValidateFull().ok()) std::abort();
  return 0;
}
