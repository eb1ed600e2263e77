/*
 * Collects a download in fixed-size heap blocks and then joins them into one Payload. An
 * allocation failure becomes a Transport error that states how many bytes had arrived. Only the
 * last block is partly filled. WritableSpace works out that fill level from size_, so the bytes
 * put into each returned span must be added to size_ before the next call.
 */
#include "io/transport/block_buffer.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>

namespace zelnora::transport {
namespace {

CoreError OutOfMemory(std::size_t received) {
  return CoreError::Transport(fmt::format("Memória insuficiente para guardar o download FTP ({} bytes recebidos)",
                                          received));
}

}  // namespace

Result<std::span<std::uint8_t>> BlockBuffer::WritableSpace() {
  // Every block but the last is full, so the last one holds what is left over: with three blocks
  // and size_ equal to 2 * kBlockBytes + 10, used is 10.
  const std::size_t used = size_ - (blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlockBytes);
  if (blocks_.empty() || used == kBlockBytes) {
    try {
      blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes));
    } catch (const std::bad_alloc&) {
      return Fail(OutOfMemory(size_));
    }
    return std::span<std::uint8_t>(blocks_.back().get(), kBlockBytes);
  }
  return std::span<std::uint8_t>(blocks_.back().get() + used, kBlockBytes - used);
}

// Join consumes the buffer. Each block is released right after it is copied, and min() keeps the
// copy of the last, partly filled block to its used bytes.
Result<Payload> BlockBuffer::Join() && {
  Payload payload;
  try {
    payload.reserve(size_);
  } catch (const std::bad_alloc&) {
    return Fail(OutOfMemory(size_));
  }
  std::size_t remaining = size_;
  for (auto& block : blocks_) {
    const std::size_t count = std::min(remaining, kBlockBytes);
    payload.insert(payload.end(), block.get(), block.get() + count);
    block.reset();
    remaining -= count;
  }
  blocks_.clear();
  size_ = 0;
  return payload;
}

}  // namespace zelnora::transport
