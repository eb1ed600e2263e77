#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/error.h"
#include "io/transport/payload_transport.h"

namespace zelnora::transport {

/// Holds one transfer to its size while a sink receives it. With a size the
/// server announced, the sink never receives a byte beyond it (the first
/// excess byte fails the transfer) and the data must be complete when the
/// connection closes. Without one, a byte more than `limit` fails the
/// transfer.
class TransferLimits {
 public:
  /// Fails when the announced size exceeds `limit`, or the sink cannot
  /// start receiving; otherwise the sink has been restarted.
  static Result<TransferLimits> Start(PayloadSink& sink, std::optional<std::uint64_t> announced, std::uint64_t limit);

  /// Room for the next read, never empty: the sink's, up to the size rules.
  /// Once the announced size has arrived this is one byte of the limits' own
  /// that only a transfer too long fills.
  Result<std::span<std::uint8_t>> WritableSpace();
  /// Counts `count` bytes read into the last writable space; fails once the
  /// data passes the announced size or the limit. Returns how many of them
  /// the sink is to commit.
  Result<std::size_t> Received(std::size_t count);

  std::uint64_t size() const noexcept { return received_; }
  std::optional<std::uint64_t> announced() const noexcept { return announced_; }

  /// The server closed the data connection: fails when that was before the
  /// announced size.
  Status Finish() const;

 private:
  TransferLimits(PayloadSink& sink, std::optional<std::uint64_t> announced, std::uint64_t limit)
      : sink_(&sink), announced_(announced), limit_(limit) {}

  PayloadSink* sink_;
  std::optional<std::uint64_t> announced_;
  std::uint64_t limit_;
  std::uint64_t received_ = 0;
  // Catches the first byte past the announced size.
  std::uint8_t excess_probe_ = 0;
};

}  // namespace zelnora::transport
