#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "io/transport/payload_transport.h"
#include "sources/data_source.h"

namespace zelnora::sources {

/// The bytes of one download, with where they came from, their SHA-256 and
/// when the download completed.
struct DownloadedPayload {
  transport::Payload bytes;
  DownloadedFile file;
};

/// Downloads `location`. Transport errors pass unchanged.
asio::awaitable<Result<DownloadedPayload>> DownloadFile(const transport::PayloadTransport& transport,
                                                        std::string location);

/// A fresh decoder for one attempt at a payload.
using DecoderFactory = std::function<Result<std::unique_ptr<PayloadDecoder>>()>;

/// One file decoded while it downloaded: the download (its SHA-256
/// computed on the way), the steps decoding took and the rows handed on.
struct StreamedFile {
  DownloadedFile file;
  std::vector<ProcessingStep> steps;
  std::int64_t rows = 0;
};

/// Downloads `location` and decodes each piece as it arrives, handing the
/// batches to `batches` as they are decoded. An attempt that follows a
/// failed one decodes the file from its start again with a new decoder, and
/// hands on only the rows the sink has not had, once the bytes those rows
/// came from are found unchanged by their SHA-256: a file that changed
/// meanwhile fails the download. Transport, decoding and sink errors pass
/// unchanged.
asio::awaitable<Result<StreamedFile>> StreamFile(const transport::PayloadTransport& transport, std::string location,
                                                 DecoderFactory make_decoder, BatchSink& batches);

/// Keeps every batch it is given, in order.
class BatchCollector final : public BatchSink {
 public:
  asio::awaitable<Status> Accept(std::shared_ptr<arrow::RecordBatch> batch) override;
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
};

}  // namespace zelnora::sources
