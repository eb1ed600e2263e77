#include "sources/download.h"

#include <chrono>
#include <utility>

#include "base/sha256.h"

namespace zelnora::sources {

asio::awaitable<Result<DownloadedPayload>> DownloadFile(const transport::PayloadTransport& transport,
                                                        std::string location) {
  auto bytes = co_await transport.download(location);
  if (!bytes) co_return Fail(std::move(bytes.error()));
  DownloadedFile file{
      .location = std::move(location),
      .sha256 = Sha256Hex(*bytes),
      .completed_at = std::chrono::system_clock::now(),
      .size_bytes = bytes->size(),
  };
  co_return DownloadedPayload{std::move(*bytes), std::move(file)};
}

}  // namespace zelnora::sources
