#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zelnora::transport {

/// One server reply on the control connection: its code (0 when none could
/// be read) and every line received for it, line ends included.
struct FtpReply {
  std::uint16_t code = 0;
  std::string text;
};

/// Bounds on what one reply may hold, so that a broken or hostile server
/// cannot make the client buffer without end.
inline constexpr std::size_t kMaxReplyLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxReplyLines = 1000;

/// Assembles a reply from the control connection, byte by byte. Reading one
/// byte at a time keeps the client from consuming any byte of the next reply.
class ReplyParser {
 public:
  /// Takes the next byte; yields the reply once its final line has ended.
  /// Each line is decoded as UTF-8, ill-formed bytes replaced by U+FFFD.
  Result<std::optional<FtpReply>> Feed(char byte);

  /// The connection closed: a partial line still counts as a line. Without
  /// a final line the code is read from the start of the text (0 if none).
  FtpReply Finish();

 private:
  /// Appends the buffered line to the text; returns the code if it ends the reply.
  std::optional<std::uint16_t> EndLine();

  std::string line_;
  std::string text_;
  std::size_t lines_ = 0;
};

/// The file size in bytes of a "213" reply to SIZE (RFC 3659), or nothing
/// for any other reply: servers that lack the command, or refuse it for
/// the file, simply leave the size unknown.
std::optional<std::uint64_t> ParseSizeReply(const FtpReply& reply);

/// The data port announced by a "227" reply: the fifth and sixth numbers
/// between its parentheses. The four address numbers are ignored: servers
/// behind NAT often announce an unreachable private address.
Result<std::uint16_t> ParsePasvPort(std::string_view reply_text);

}  // namespace zelnora::transport
