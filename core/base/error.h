#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace zelnora {

/// The kinds of engine failure. The numeric value of each kind is its code.
enum class ErrorKind : std::uint8_t {
  kNotFound = 0,
  kIo = 1,
  kDecompression = 2,
  kDecoding = 3,
  kTransport = 4,
  kCache = 5,
  kValidation = 6,
  kSchemaMismatch = 7,
  kTransform = 8,
  kDegraded = 9,
};

/// The single error value of the engine: a kind plus a message. For kind
/// `Io` the message is the description of the operating-system error.
/// Errors are moved from the failing operation to its caller, never thrown.
class CoreError {
 public:
  static CoreError NotFound(std::string message) { return {ErrorKind::kNotFound, std::move(message)}; }
  static CoreError Io(std::error_code code);
  /// An I/O failure that did not come from an errno value.
  static CoreError Io(std::string description) { return {ErrorKind::kIo, std::move(description)}; }
  static CoreError Decompression(std::string message) { return {ErrorKind::kDecompression, std::move(message)}; }
  static CoreError Decoding(std::string message) { return {ErrorKind::kDecoding, std::move(message)}; }
  static CoreError Transport(std::string message) { return {ErrorKind::kTransport, std::move(message)}; }
  static CoreError Cache(std::string message) { return {ErrorKind::kCache, std::move(message)}; }
  static CoreError Validation(std::string message) { return {ErrorKind::kValidation, std::move(message)}; }
  static CoreError SchemaMismatch(std::string message) { return {ErrorKind::kSchemaMismatch, std::move(message)}; }
  static CoreError Transform(std::string message) { return {ErrorKind::kTransform, std::move(message)}; }
  static CoreError Degraded(std::string message) { return {ErrorKind::kDegraded, std::move(message)}; }

  ErrorKind kind() const noexcept { return kind_; }
  /// The message without the kind's prefix.
  const std::string& message() const noexcept { return message_; }
  /// The full user-facing text: the kind's Portuguese prefix, then the message.
  std::string Display() const;

 private:
  CoreError(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind_;
  std::string message_;
};

/// The Portuguese prefix that starts the display text of every error of `kind`.
std::string_view DisplayPrefix(ErrorKind kind) noexcept;

/// A value of type T or the CoreError that prevented computing it.
template <typename T>
using Result = std::expected<T, CoreError>;

/// The outcome of an operation that produces no value.
using Status = std::expected<void, CoreError>;

/// Shorthand for returning a failure from a Result-returning function.
inline std::unexpected<CoreError> Fail(CoreError error) { return std::unexpected(std::move(error)); }

}  // namespace zelnora
