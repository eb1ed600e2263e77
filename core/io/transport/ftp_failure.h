#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

// The failures of an FTP download that callers must tell apart, formatted in
// one place so that their recognition cannot drift from their wording.
namespace zelnora::transport {

/// An attempt's failure when the server refuses RETR with `code`; the reply
/// text is quoted whole.
CoreError RetrRefused(std::string_view retr_path, std::uint16_t code, std::string_view reply_text);

/// What a download ends with once its last attempt failed: that attempt's
/// failure text (its display text, or the time-out text) as the message.
CoreError AttemptsExhausted(std::string last_failure);

/// True for the failure a download ends with when the server has no such
/// file: the last attempt's RETR was refused with reply 550.
bool IsFileNotFound(const CoreError& error);

}  // namespace zelnora::transport
