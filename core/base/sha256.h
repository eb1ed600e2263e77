#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zelnora {

/// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

/// The SHA-256 of the UTF-8 bytes of `text`, as `Sha256Hex`.
std::string Sha256Hex(std::string_view text);

/// The SHA-256 of bytes that arrive piece by piece, such as a file while
/// it is written.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(Sha256Stream&&) noexcept;
  Sha256Stream& operator=(Sha256Stream&&) noexcept;

  void Update(std::span<const std::uint8_t> bytes);
  /// The digest of every byte given so far, as `Sha256Hex`; the stream then
  /// starts over.
  std::string FinishHex();
  /// The digest of every byte given so far, the stream going on unchanged.
  std::string PeekHex() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zelnora
