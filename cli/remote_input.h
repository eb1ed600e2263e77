#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zelnora::cli {

/// Whether the input names a file on an FTP server rather than a local path.
bool IsFtpUrl(std::string_view input);

/// Downloads the file named by an ftp:// URL with the engine's transport
/// (anonymous, passive, with its retries and time limits). Unlike the engine,
/// whose servers all listen on port 21, the command honours a port written
/// after the host ("ftp://host:2121/path"), as users of FTP tools expect.
Result<std::vector<std::uint8_t>> DownloadInput(std::string_view url);

}  // namespace zelnora::cli
