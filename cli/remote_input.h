#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "io/transport/payload_transport.h"

namespace zelnora::cli {

/// Whether the input names a file on an FTP server rather than a local path.
bool IsFtpUrl(std::string_view input);

/// Downloads the file named by an ftp:// URL with the engine's transport
/// (anonymous, passive, with its retries and time limits), handing it to
/// `sink` as it arrives. Unlike the engine, whose servers all listen on
/// port 21, the command honours a port written after the host
/// ("ftp://host:2121/path"), as users of FTP tools expect.
Status StreamInput(std::string_view url, transport::PayloadSink& sink);

}  // namespace zelnora::cli
