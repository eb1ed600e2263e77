#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "io/transport/payload_transport.h"

namespace zelnora::testing {

/// The failure the FTP transport ends a download of `url` with when the
/// server answers its RETR with reply 550.
CoreError FileNotFoundFailure(std::string_view url);

/// A transport that serves bytes from memory by exact URL, so that fetches
/// run without a network. A URL it was told nothing about fails as the FTP
/// transport fails for a file the server does not have (reply 550).
/// Thread-safe: fetches may download concurrently.
class MemoryTransport final : public transport::PayloadTransport {
 public:
  /// Serves `bytes` for `url` from now on.
  void Serve(std::string url, transport::Payload bytes);
  /// Fails every download of `url` with `error`.
  void FailWith(std::string url, CoreError error);

  asio::awaitable<Result<transport::Payload>> download(std::string url) const override;

  /// Every URL asked for, in order, repeats included.
  std::vector<std::string> requested() const;

 private:
  Result<transport::Payload> Answer(const std::string& url) const;

  mutable std::mutex mutex_;
  std::map<std::string, transport::Payload, std::less<>> served_;
  std::map<std::string, CoreError, std::less<>> failures_;
  mutable std::vector<std::string> requested_;
};

}  // namespace zelnora::testing
