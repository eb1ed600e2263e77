/*
 * Gives every transport a sink-based download: the whole payload is fetched with download, then
 * copied into the sink in pieces of whatever size the sink offers.
 */
#include "io/transport/payload_transport.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zelnora::transport {

asio::awaitable<Status> PayloadTransport::download_to(std::string url, PayloadSink& sink) const {
  Result<Payload> payload = co_await download(std::move(url));
  if (!payload) co_return Fail(std::move(payload.error()));
  // The sink learns the exact size first. An empty payload restarts it and copies nothing, and any
  // sink failure ends the copy at once.
  if (Status restarted = sink.Restart(payload->size()); !restarted) co_return restarted;
  std::span<const std::uint8_t> rest(*payload);
  while (!rest.empty()) {
    Result<std::span<std::uint8_t>> room = sink.WritableSpace();
    if (!room) co_return Fail(std::move(room.error()));
    const std::size_t count = std::min(room->size(), rest.size());
    std::memcpy(room->data(), rest.data(), count);
    rest = rest.subspan(count);
    if (Status committed = co_await sink.Commit(count); !committed) co_return committed;
  }
  co_return Status();
}

}  // namespace zelnora::transport
