#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "io/transport/payload_transport.h"

namespace zelnora::transport {

/// Collects a payload of unknown size in fixed blocks and joins them once at
/// the end. Growing a single buffer by doubling would copy what has already
/// arrived again and again and touch up to twice the memory; for files of
/// hundreds of megabytes that costs more than the transfer itself.
class BlockBuffer {
 public:
  static constexpr std::size_t kBlockBytes = 4 * 1024 * 1024;

  /// Room for the next read, never empty. Fails when memory runs out.
  Result<std::span<std::uint8_t>> WritableSpace();
  /// Marks `count` bytes of the last writable space as filled.
  void Commit(std::size_t count) noexcept { size_ += count; }

  std::size_t size() const noexcept { return size_; }

  /// The bytes received, in order, as one payload. Each block is released
  /// as soon as it has been copied, so memory peaks near one payload.
  Result<Payload> Join() &&;

 private:
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace zelnora::transport
