#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "io/transport/download_progress.h"
#include "io/transport/payload_transport.h"

namespace zelnora::transport {

/// How an `FtpTransport` reaches its servers; fixed at construction. The
/// defaults are the engine's, but for the default host, which the engine
/// takes from its sources; tests shorten the waits and pick free ports.
struct FtpSettings {
  /// Host used when a URL names none; none by default, so that such a URL
  /// reaches no server unless the owner of the transport names one.
  std::string default_host;
  /// Limit on connecting and on each command exchange of an attempt, and on
  /// the silence allowed while data flows (a transfer may take any time as
  /// long as bytes keep arriving).
  std::chrono::milliseconds attempt_timeout{std::chrono::seconds(30)};
  /// Attempts after the first one.
  std::uint32_t max_retries = 3;
  /// TCP port of the control connection; a port written in a URL is ignored.
  std::uint16_t port = 21;
  /// Pause before retry n is `retry_backoff` × 2^n (200, 400, 800 ms).
  std::chrono::milliseconds retry_backoff{100};
  /// Largest payload a download may hold in memory (4 GiB): a larger size
  /// announced by SIZE fails the attempt before the transfer, and a transfer
  /// of unannounced size fails once it passes this many bytes.
  std::uint64_t max_payload_bytes = std::uint64_t{4} << 30;
  /// Told about each download while its data arrives, at most once per
  /// `progress_interval`, and once more when it completes or the receiving
  /// attempt fails. None by default: downloads are silent.
  DownloadObserver observer;
  std::chrono::milliseconds progress_interval{250};
};

/// Anonymous passive-mode FTP client: USER, PASS, TYPE I, SIZE, PASV, RETR,
/// with retries. The size a server announces is the size the transfer must
/// have: a transfer that ends short of it or goes past it is a failed
/// attempt. A permanent reply (5yz) ends the download at once; only
/// transient failures are retried. Each download owns its connections; instances are immutable and
/// may serve any number of concurrent downloads. A download honours terminal
/// cancellation: it closes its connections and makes no further attempt.
class FtpTransport final : public PayloadTransport {
 public:
  explicit FtpTransport(FtpSettings settings = {}) : settings_(std::move(settings)) {}

  asio::awaitable<Result<Payload>> download(std::string url) const override;

  /// FTP URLs and paths without a scheme.
  bool Reaches(std::string_view url) const override;

  const FtpSettings& settings() const noexcept { return settings_; }

 private:
  FtpSettings settings_;
};

}  // namespace zelnora::transport
