#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"

// The failures of an FTP download that callers must tell apart, formatted in
// one place so that their recognition cannot drift from their wording.
namespace zelnora::transport {

/// The failure of a download whose file the server does not have: RETR
/// answered 550. Of kind `NotFound`, naming the file's URL and the reply.
CoreError FileMissing(std::string_view url, std::string_view reply_text);

/// True for the failure a download ends with when the server has no such
/// file.
bool IsFileNotFound(const CoreError& error);

/// True for an FTP reply code that says repeating the command cannot help
/// (RFC 959: 5yz, permanent negative completion).
constexpr bool IsPermanentReply(std::uint16_t code) { return code >= 500 && code <= 599; }

}  // namespace zelnora::transport
