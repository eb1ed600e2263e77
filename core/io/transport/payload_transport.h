#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zelnora::transport {

/// A downloaded resource, whole, owned by the caller.
using Payload = std::vector<std::uint8_t>;

/// Receives a download while it arrives: the transport reads into the room
/// the sink offers and tells it what arrived, so a sink may keep the whole
/// payload or pass each block on and reuse its memory.
class PayloadSink {
 public:
  virtual ~PayloadSink() = default;

  /// An attempt starts transferring data; `announced` is the size the
  /// server gave, if any. Whatever an earlier attempt delivered is void: the
  /// payload starts over from its first byte. A failure fails the attempt.
  virtual Status Restart(std::optional<std::uint64_t> announced) = 0;
  /// Room for the next read, never empty. A failure fails the attempt.
  virtual Result<std::span<std::uint8_t>> WritableSpace() = 0;
  /// The first `count` bytes of the last room offered hold the next bytes
  /// of the payload. A failure ends the download with that error, without
  /// a further attempt: what the sink does with the data cannot get better
  /// by downloading it again.
  virtual asio::awaitable<Status> Commit(std::size_t count) = 0;
};

/// Retrieves the raw payload behind a URL. One instance is shared by every
/// fetch of an engine, so implementations keep no state between calls.
class PayloadTransport {
 public:
  virtual ~PayloadTransport() = default;

  /// The complete content named by `url`. A file the server does not have
  /// is a `NotFound` error; every other failure is a `Transport` error. The returned operation may run on any executor; implementations
  /// must not rely on the caller's executor being single-threaded.
  virtual asio::awaitable<Result<Payload>> download(std::string url) const = 0;

  /// The content named by `url`, handed to `sink` as it arrives; completes
  /// once the transfer is known complete. Failures are those of `download`,
  /// and the sink's own. By default the content is downloaded whole and
  /// handed over in one piece.
  virtual asio::awaitable<Status> download_to(std::string url, PayloadSink& sink) const;

  /// Whether `url` is of a kind this transport can retrieve at all: the
  /// failure of one it cannot says nothing about whether the file exists.
  virtual bool Reaches(std::string_view /*url*/) const { return true; }
};

}  // namespace zelnora::transport
