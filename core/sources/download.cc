#include "sources/download.h"

#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "base/sha256.h"

namespace zelnora::sources {
namespace {

// Reads land here and are decoded before the next one: the download holds
// no more of the file than this.
constexpr std::size_t kReadBlockBytes = 256 * 1024;

CoreError ChangedDuringDownload(const std::string& location) {
  return CoreError::Transport(fmt::format(
      "O arquivo '{}' mudou no servidor durante o download: a nova tentativa recebeu dados diferentes dos já "
      "entregues. Busque os dados novamente.",
      location));
}

// Decodes a download as it arrives; see `StreamFile`.
class DecodingSink final : public transport::PayloadSink {
 public:
  DecodingSink(std::string location, DecoderFactory make_decoder, BatchSink& batches)
      : location_(std::move(location)), make_decoder_(std::move(make_decoder)), batches_(batches) {}

  Status Restart(std::optional<std::uint64_t> /*announced*/) override {
    auto decoder = make_decoder_();
    if (!decoder) return Fail(std::move(decoder.error()));
    decoder_ = std::move(*decoder);
    digest_ = Sha256Stream();
    received_ = 0;
    skip_rows_ = delivered_rows_;
    verified_ = checkpoint_bytes_ == 0;
    if (!block_) block_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBlockBytes);
    return {};
  }

  Result<std::span<std::uint8_t>> WritableSpace() override {
    return std::span<std::uint8_t>(block_.get(), kReadBlockBytes);
  }

  asio::awaitable<Status> Commit(std::size_t count) override {
    std::span<const std::uint8_t> bytes(block_.get(), count);
    if (!verified_) {
      // The bytes up to the last delivery must be those it came from.
      const auto before = static_cast<std::size_t>(std::min<std::uint64_t>(count, checkpoint_bytes_ - received_));
      Digest(bytes.first(before));
      if (received_ == checkpoint_bytes_) {
        if (digest_.PeekHex() != checkpoint_digest_) co_return Fail(ChangedDuringDownload(location_));
        verified_ = true;
      }
      Digest(bytes.subspan(before));
    } else {
      Digest(bytes);
    }
    if (Status fed = decoder_->Feed(bytes); !fed) co_return fed;
    co_return co_await Deliver();
  }

  asio::awaitable<Result<StreamedFile>> Finish() {
    // A file that ended before the bytes already delivered from is not the
    // file they came from.
    if (!verified_) co_return Fail(ChangedDuringDownload(location_));
    if (Status finished = decoder_->Finish(); !finished) co_return Fail(std::move(finished.error()));
    if (Status delivered = co_await Deliver(); !delivered) co_return Fail(std::move(delivered.error()));
    DownloadedFile file{
        .location = location_,
        .sha256 = digest_.FinishHex(),
        .completed_at = std::chrono::system_clock::now(),
        .size_bytes = received_,
    };
    co_return StreamedFile{std::move(file), decoder_->steps(), delivered_rows_};
  }

 private:
  void Digest(std::span<const std::uint8_t> bytes) {
    digest_.Update(bytes);
    received_ += bytes.size();
  }

  // Hands on the batches decoded so far, past the rows an earlier attempt
  // delivered, and marks how far the file has been delivered.
  asio::awaitable<Status> Deliver() {
    bool delivered = false;
    for (auto& batch : decoder_->TakeBatches()) {
      const std::int64_t rows = batch->num_rows();
      // A batch without rows stands for a table without rows: it is handed
      // on once, and only when nothing else was.
      if (rows == 0 ? delivered_any_ : skip_rows_ >= rows) {
        skip_rows_ -= rows;
        continue;
      }
      // Unchanged bytes give back the delivered rows before anything new.
      if (!verified_) co_return Fail(ChangedDuringDownload(location_));
      if (skip_rows_ > 0) {
        batch = batch->Slice(skip_rows_);
        skip_rows_ = 0;
      }
      delivered_rows_ += batch->num_rows();
      delivered_any_ = true;
      if (Status accepted = co_await batches_.Accept(std::move(batch)); !accepted) co_return accepted;
      delivered = true;
    }
    if (delivered) {
      checkpoint_bytes_ = received_;
      checkpoint_digest_ = digest_.PeekHex();
    }
    co_return Status();
  }

  std::string location_;
  DecoderFactory make_decoder_;
  BatchSink& batches_;
  std::unique_ptr<PayloadDecoder> decoder_;
  std::unique_ptr<std::uint8_t[]> block_;
  Sha256Stream digest_;
  std::uint64_t received_ = 0;
  // Rows handed on by every attempt, and the bytes and digest of the file
  // up to the last of them.
  std::int64_t delivered_rows_ = 0;
  bool delivered_any_ = false;
  std::uint64_t checkpoint_bytes_ = 0;
  std::string checkpoint_digest_;
  // This attempt: rows still to pass over, and whether its bytes were
  // found to be those delivered before.
  std::int64_t skip_rows_ = 0;
  bool verified_ = true;
};

}  // namespace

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

asio::awaitable<Result<StreamedFile>> StreamFile(const transport::PayloadTransport& transport, std::string location,
                                                 DecoderFactory make_decoder, BatchSink& batches) {
  DecodingSink sink(location, std::move(make_decoder), batches);
  if (Status downloaded = co_await transport.download_to(std::move(location), sink); !downloaded) {
    co_return Fail(std::move(downloaded.error()));
  }
  co_return co_await sink.Finish();
}

asio::awaitable<Status> BatchCollector::Accept(std::shared_ptr<arrow::RecordBatch> batch) {
  batches.push_back(std::move(batch));
  co_return Status();
}

}  // namespace zelnora::sources
