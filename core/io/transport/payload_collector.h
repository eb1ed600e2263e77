#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/error.h"
#include "io/transport/block_buffer.h"
#include "io/transport/payload_transport.h"

namespace zelnora::transport {

/// Keeps a whole download in memory. With an announced size the payload is
/// reserved once and received in place, so it never moves; without one,
/// fixed blocks collect the data and are joined at the end.
class PayloadCollector final : public PayloadSink {
 public:
  Status Restart(std::optional<std::uint64_t> announced) override;
  Result<std::span<std::uint8_t>> WritableSpace() override;
  asio::awaitable<Status> Commit(std::size_t count) override;

  /// The payload received since the last restart.
  Result<Payload> Take() &&;

 private:
  std::optional<std::uint64_t> announced_;
  // With an announced size: the payload, of which `filled_` bytes arrived.
  Payload payload_;
  std::size_t filled_ = 0;
  // Without one.
  BlockBuffer blocks_;
};

}  // namespace zelnora::transport
