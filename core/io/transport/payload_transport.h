#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zelnora::transport {

/// A downloaded resource, whole, owned by the caller.
using Payload = std::vector<std::uint8_t>;

/// Retrieves the raw payload behind a URL. One instance is shared by every
/// fetch of an engine, so implementations keep no state between calls.
class PayloadTransport {
 public:
  virtual ~PayloadTransport() = default;

  /// The complete content named by `url`. A file the server does not have
  /// is a `NotFound` error; every other failure is a `Transport` error. The returned operation may run on any executor; implementations
  /// must not rely on the caller's executor being single-threaded.
  virtual asio::awaitable<Result<Payload>> download(std::string url) const = 0;

  /// Whether `url` is of a kind this transport can retrieve at all: the
  /// failure of one it cannot says nothing about whether the file exists.
  virtual bool Reaches(std::string_view /*url*/) const { return true; }
};

}  // namespace zelnora::transport
