/*
 * Serves canned download results by exact URL under one mutex and records every request. A URL
 * that was never configured gets the same file-missing failure that the FTP transport reports for
 * reply 550. Serve and FailWith each remove the URL from the other map, so the last call made for
 * a URL decides its outcome.
 */
#include "support/memory_transport.h"

#include <fmt/format.h>

#include <utility>

#include "io/transport/ftp_failure.h"
#include "io/transport/ftp_url.h"

namespace zelnora::testing {

CoreError FileNotFoundFailure(std::string_view url) {
  // Only the path is wanted: any host will do for a URL that names none.
  const auto location = transport::ParseFtpUrl(url, {});
  // A URL that does not parse is used whole as the path.
  const std::string path = location ? location->retr_path : std::string(url);
  return transport::FileMissing(fmt::format("ftp://{}/{}", location ? location->host : "", path),
                                "550 No such file or directory.\r\n");
}

void MemoryTransport::Serve(std::string url, transport::Payload bytes) {
  const std::lock_guard lock(mutex_);
  failures_.erase(url);
  served_.insert_or_assign(std::move(url), std::move(bytes));
}

void MemoryTransport::FailWith(std::string url, CoreError error) {
  const std::lock_guard lock(mutex_);
  served_.erase(url);
  failures_.insert_or_assign(std::move(url), std::move(error));
}

Result<transport::Payload> MemoryTransport::Answer(const std::string& url) const {
  const std::lock_guard lock(mutex_);
  // The URL is recorded before the lookup, so failed and unknown URLs also appear in requested().
  requested_.push_back(url);
  if (const auto served = served_.find(url); served != served_.end()) return served->second;
  if (const auto failure = failures_.find(url); failure != failures_.end()) return Fail(failure->second);
  return Fail(FileNotFoundFailure(url));
}

asio::awaitable<Result<transport::Payload>> MemoryTransport::download(std::string url) const {
  co_return Answer(url);
}

std::vector<std::string> MemoryTransport::requested() const {
  const std::lock_guard lock(mutex_);
  return requested_;
}

}  // namespace zelnora::testing
