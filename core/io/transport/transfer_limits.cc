/*
 * Applies the same size rules as TransferBuffer but leaves storage to a PayloadSink. Start
 * validates the size and restarts the sink, each read takes WritableSpace then Received, and
 * Finish runs when the data connection closes.
 */
#include "io/transport/transfer_limits.h"

#include <fmt/format.h>

#include <algorithm>

namespace zelnora::transport {
namespace {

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

Result<TransferLimits> TransferLimits::Start(PayloadSink& sink, std::optional<std::uint64_t> announced,
                                             std::uint64_t limit) {
  // Checked before the sink is restarted, so an oversized announcement leaves the sink untouched.
  if (announced && *announced > limit) {
    return Fail(CoreError::Transport(
        fmt::format("O servidor FTP anunciou um arquivo de {} bytes, acima do limite de {} bytes de um download",
                    *announced, limit)));
  }
  if (Status restarted = sink.Restart(announced); !restarted) return Fail(std::move(restarted.error()));
  return TransferLimits(sink, announced, limit);
}

Result<std::span<std::uint8_t>> TransferLimits::WritableSpace() {
  // One byte past the size allowed is enough to tell that it was passed.
  const std::uint64_t allowed = announced_ ? *announced_ - received_ : limit_ + 1 - received_;
  if (allowed == 0) return std::span<std::uint8_t>(&excess_probe_, 1);
  auto space = sink_->WritableSpace();
  if (!space) return space;
  return space->first(static_cast<std::size_t>(std::min<std::uint64_t>(space->size(), allowed)));
}

Result<std::size_t> TransferLimits::Received(std::size_t count) {
  // A nonzero read after the announced size was reached could only have landed in the probe.
  if (announced_ && count > 0 && received_ == *announced_) return Fail(LongTransfer(*announced_));
  received_ += count;
  if (!announced_ && received_ > limit_) return Fail(UnannouncedTooLong(limit_));
  return count;
}

Status TransferLimits::Finish() const {
  // Without an announced size nothing can be short.
  if (announced_ && received_ < *announced_) return Fail(ShortTransfer(*announced_, received_));
  return {};
}

}  // namespace zelnora::transport
