#include "io/transport/payload_collector.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>

namespace zelnora::transport {
namespace {

// The payload is made readable a block at a time, each just before the
// reads that fill it, so memory is touched only as data arrives.
constexpr std::size_t kGrowthBytes = BlockBuffer::kBlockBytes;

}  // namespace

Status PayloadCollector::Restart(std::optional<std::uint64_t> announced) {
  announced_ = announced;
  filled_ = 0;
  payload_ = {};
  blocks_ = {};
  if (!announced) return {};
  try {
    payload_.reserve(static_cast<std::size_t>(*announced));
  } catch (const std::bad_alloc&) {
    return Fail(CoreError::Transport(
        fmt::format("Memória insuficiente para guardar o download FTP ({} bytes anunciados)", *announced)));
  }
  return {};
}

Result<std::span<std::uint8_t>> PayloadCollector::WritableSpace() {
  if (!announced_) return blocks_.WritableSpace();
  // Within the reserved capacity growing never reallocates; a sender that
  // goes past its announced size is stopped before it gets here.
  const std::size_t end = std::max<std::size_t>(
      filled_ + 1, static_cast<std::size_t>(std::min<std::uint64_t>(*announced_, filled_ + kGrowthBytes)));
  if (payload_.size() < end) payload_.resize(end);
  return std::span<std::uint8_t>(payload_.data() + filled_, end - filled_);
}

asio::awaitable<Status> PayloadCollector::Commit(std::size_t count) {
  if (announced_) {
    filled_ += count;
  } else {
    blocks_.Commit(count);
  }
  co_return Status();
}

Result<Payload> PayloadCollector::Take() && {
  if (!announced_) return std::move(blocks_).Join();
  payload_.resize(filled_);
  return std::move(payload_);
}

}  // namespace zelnora::transport
