#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "base/error.h"
#include "io/transport/payload_transport.h"
#include "sources/data_source.h"

namespace zelnora::sources {

/// The bytes of one download, with where they came from, their SHA-256 and
/// when the download completed.
struct DownloadedPayload {
  transport::Payload bytes;
  DownloadedFile file;
};

/// Downloads `location`. Transport errors pass unchanged.
asio::awaitable<Result<DownloadedPayload>> DownloadFile(const transport::PayloadTransport& transport,
                                                        std::string location);

}  // namespace zelnora::sources
