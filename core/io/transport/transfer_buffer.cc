/*
 * Holds one FTP transfer in memory while enforcing its size. Make checks and reserves, the
 * receiving loop alternates WritableSpace and Commit, and Finish hands over the payload or reports
 * a short transfer. An announced size fills one reserved vector in place; an unannounced one fills
 * BlockBuffer blocks capped by the limit.
 */
#include "io/transport/transfer_buffer.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>

namespace zelnora::transport {
namespace {

// The payload is made readable a block at a time, each just before the
// reads that fill it, so memory is touched only as data arrives.
constexpr std::size_t kGrowthBytes = BlockBuffer::kBlockBytes;

CoreError ShortTransfer(std::uint64_t announced, std::uint64_t received) {
  return CoreError::Transport(fmt::format(
      "Transferência FTP incompleta: o servidor anunciou {} bytes, mas a conexão de dados terminou após {}", announced,
      received));
}

CoreError LongTransfer(std::uint64_t announced) {
  return CoreError::Transport(fmt::format(
      "Transferência FTP maior que o anunciado: o servidor anunciou {} bytes e continuou enviando dados", announced));
}

CoreError UnannouncedTooLong(std::uint64_t limit) {
  return CoreError::Transport(fmt::format(
      "Transferência FTP interrompida: o servidor não anunciou o tamanho do arquivo e enviou mais de {} bytes, o "
      "limite de um download",
      limit));
}

}  // namespace

Result<TransferBuffer> TransferBuffer::Make(std::optional<std::uint64_t> announced, std::uint64_t limit) {
  TransferBuffer buffer(announced, limit);
  if (!announced) return buffer;
  // Checked before reserving, so an oversized announcement fails without allocating.
  if (*announced > limit) {
    return Fail(CoreError::Transport(
        fmt::format("O servidor FTP anunciou um arquivo de {} bytes, acima do limite de {} bytes de um download",
                    *announced, limit)));
  }
  try {
    buffer.payload_.reserve(static_cast<std::size_t>(*announced));
  } catch (const std::bad_alloc&) {
    return Fail(CoreError::Transport(
        fmt::format("Memória insuficiente para guardar o download FTP ({} bytes anunciados)", *announced)));
  }
  return buffer;
}

Result<std::span<std::uint8_t>> TransferBuffer::WritableSpace() {
  if (!announced_) {
    auto space = blocks_.WritableSpace();
    if (!space) return space;
    // One byte past the limit is enough to tell that the limit was passed.
    const std::uint64_t allowed = limit_ + 1 - blocks_.size();
    return space->first(static_cast<std::size_t>(std::min<std::uint64_t>(space->size(), allowed)));
  }
  // Reached at once when 0 bytes were announced. Any byte read into the probe is excess, which
  // Commit reports.
  if (filled_ == *announced_) return std::span<std::uint8_t>(&excess_probe_, 1);
  // Within the reserved capacity: growing never reallocates.
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(*announced_, filled_ + kGrowthBytes));
  if (payload_.size() < end) payload_.resize(end);
  return std::span<std::uint8_t>(payload_.data() + filled_, end - filled_);
}

Status TransferBuffer::Commit(std::size_t count) {
  if (!announced_) {
    blocks_.Commit(count);
    if (blocks_.size() > limit_) return Fail(UnannouncedTooLong(limit_));
    return {};
  }
  if (count > 0 && filled_ == *announced_) return Fail(LongTransfer(*announced_));
  filled_ += count;
  return {};
}

Result<Payload> TransferBuffer::Finish() && {
  if (!announced_) return std::move(blocks_).Join();
  // Only an announced size can be fallen short of: with 100 announced and 60 received, the
  // transfer fails here.
  if (filled_ < *announced_) return Fail(ShortTransfer(*announced_, filled_));
  return std::move(payload_);
}

}  // namespace zelnora::transport
