/*
 * Builds the NotFound error for a file the server lacks, and recognises that error by its kind
 * alone.
 */
#include "io/transport/ftp_failure.h"

#include <fmt/format.h>

#include "base/unicode_text.h"

namespace zelnora::transport {

CoreError FileMissing(std::string_view url, std::string_view reply_text) {
  return CoreError::NotFound(
      fmt::format("o servidor não tem o arquivo {} (resposta: {})", url, TrimUnicodeWhiteSpace(reply_text)));
}

bool IsFileNotFound(const CoreError& error) { return error.kind() == ErrorKind::kNotFound; }

}  // namespace zelnora::transport
