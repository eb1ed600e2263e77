#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/error.h"
#include "io/transport/block_buffer.h"
#include "io/transport/payload_transport.h"

namespace zelnora::transport {

/// Receives the data of one transfer and holds it to its size. With a size
/// the server announced, the payload is reserved once, never holds a byte
/// beyond it (the first excess byte fails the transfer) and must be complete
/// when the connection closes. Without one, fixed blocks collect the data up
/// to `limit` bytes, and a byte more fails the transfer.
class TransferBuffer {
 public:
  /// Fails when the announced size exceeds `limit` or cannot be reserved.
  static Result<TransferBuffer> Make(std::optional<std::uint64_t> announced, std::uint64_t limit);

  /// Room for the next read, never empty. Once the announced size has
  /// arrived this is one byte that only a transfer too long fills.
  Result<std::span<std::uint8_t>> WritableSpace();
  /// Marks `count` bytes of the last writable space as received; fails once
  /// the data passes the announced size or the limit.
  Status Commit(std::size_t count);

  std::uint64_t size() const noexcept { return announced_ ? filled_ : blocks_.size(); }
  std::optional<std::uint64_t> announced() const noexcept { return announced_; }

  /// The payload, once the server has closed the data connection. Fails
  /// when it ended before the announced size.
  Result<Payload> Finish() &&;

 private:
  TransferBuffer(std::optional<std::uint64_t> announced, std::uint64_t limit)
      : announced_(announced), limit_(limit) {}

  std::optional<std::uint64_t> announced_;
  std::uint64_t limit_;
  // With an announced size: the payload, of which `filled_` bytes arrived,
  // and the byte that catches the first one too many.
  Payload payload_;
  std::size_t filled_ = 0;
  std::uint8_t excess_probe_ = 0;
  // Without one.
  BlockBuffer blocks_;
};

}  // namespace zelnora::transport
