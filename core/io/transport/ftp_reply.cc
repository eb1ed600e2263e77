/*
 * Parses FTP control-connection replies and two specific reply texts. ReplyParser buffers bytes
 * into a line and appends each finished line to the reply text. It returns a reply at the first
 * line that starts with three digits and a separator, and it caps both line length and line count.
 * Finish closes out a reply cut short by the connection. ParseSizeReply and ParsePasvPort read
 * values out of an already assembled reply text.
 */
#include "io/transport/ftp_reply.h"

#include <fmt/format.h>

#include <charconv>
#include <utility>
#include <vector>

#include "base/unicode_text.h"

namespace zelnora::transport {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint16_t> ThreeDigitCode(std::string_view text) {
  if (text.size() < 3 || !IsDigit(text[0]) || !IsDigit(text[1]) || !IsDigit(text[2])) return std::nullopt;
  // For example, "227" gives 2*100 + 2*10 + 7 = 227.
  return static_cast<std::uint16_t>((text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0'));
}

// A reply ends with a line "ddd" followed by a space or the line end;
// "ddd-" lines (and any other line) continue it.
std::optional<std::uint16_t> FinalLineCode(std::string_view line) {
  // A line of only three digits has no separator, so it never ends a reply. "226 Done" ends one;
  // "226-Done" continues it.
  if (line.size() <= 3) return std::nullopt;
  const char separator = line[3];
  if (separator != ' ' && separator != '\r' && separator != '\n') return std::nullopt;
  return ThreeDigitCode(line);
}

// An unsigned 16-bit decimal number, optionally written with a leading '+'.
std::optional<std::uint16_t> ParseUnsigned16(std::string_view text) {
  // from_chars takes no '+', so the sign is removed first. Values above 65535, such as "70000",
  // fail as out of range.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !IsDigit(text.front())) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters, as in "21x", make the piece invalid.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<std::optional<FtpReply>> ReplyParser::Feed(char byte) {
  line_.push_back(byte);
  if (byte != '\n') {
    // A line may hold up to kMaxReplyLineBytes bytes before its line feed. The feed byte itself is
    // never checked against the limit.
    if (line_.size() > kMaxReplyLineBytes) {
      return Fail(CoreError::Transport(
          fmt::format("Linha de resposta do servidor FTP excede o limite de {} bytes", kMaxReplyLineBytes)));
    }
    return std::nullopt;
  }
  // A final line returns the reply even when it is line number 1000. std::exchange empties text_
  // as the reply takes it.
  if (const auto code = EndLine()) return FtpReply{*code, std::exchange(text_, {})};
  if (lines_ >= kMaxReplyLines) {
    return Fail(CoreError::Transport(
        fmt::format("Resposta do servidor FTP excede o limite de {} linhas", kMaxReplyLines)));
  }
  return std::nullopt;
}

std::optional<std::uint16_t> ReplyParser::EndLine() {
  // The text is decoded with replacement characters, but the code is read from the raw bytes.
  text_.append(DecodeUtf8Lossy(line_));
  ++lines_;
  const auto code = FinalLineCode(line_);
  line_.clear();
  return code;
}

FtpReply ReplyParser::Finish() {
  if (!line_.empty()) {
    if (const auto code = EndLine()) return FtpReply{*code, std::exchange(text_, {})};
  }
  // Without a final line, "220-Welcome\r\n" still yields code 220. An empty text yields 0.
  const std::uint16_t code = ThreeDigitCode(text_).value_or(0);
  return FtpReply{code, std::exchange(text_, {})};
}

std::optional<std::uint64_t> ParseSizeReply(const FtpReply& reply) {
  constexpr std::uint16_t kFileStatus = 213;
  // substr(4) skips the code and its separator. A reply with more lines than one leaves trailing
  // text, so it gives no size.
  if (reply.code != kFileStatus || reply.text.size() < 4) return std::nullopt;
  // Trimming removes the CR LF, so "213 1048576\r\n" gives 1048576.
  std::string_view digits = TrimUnicodeWhiteSpace(std::string_view(reply.text).substr(4));
  if (digits.empty() || !IsDigit(digits.front())) return std::nullopt;
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return size;
}

Result<std::uint16_t> ParsePasvPort(std::string_view reply_text) {
  const auto open = reply_text.find('(');
  if (open == std::string_view::npos) {
    return Fail(CoreError::Transport(fmt::format("Resposta PASV malformada (sem parênteses): {}", reply_text)));
  }
  // The closing parenthesis is searched only after the opening one.
  const auto close = reply_text.find(')', open + 1);
  if (close == std::string_view::npos) {
    return Fail(CoreError::Transport(fmt::format("Resposta PASV malformada (sem fecha parêntese): {}", reply_text)));
  }
  std::string_view inside = reply_text.substr(open + 1, close - open - 1);
  std::vector<std::uint16_t> numbers;
  // When no comma is left, substr(0, npos) takes the remaining piece, which becomes the last
  // number.
  for (;;) {
    const auto comma = inside.find(',');
    // Pieces that are not numbers are skipped rather than fatal: only the
    // last two numbers matter, and some servers pad the list oddly.
    if (const auto number = ParseUnsigned16(TrimUnicodeWhiteSpace(inside.substr(0, comma)))) {
      numbers.push_back(*number);
    }
    if (comma == std::string_view::npos) break;
    inside.remove_prefix(comma + 1);
  }
  if (numbers.size() < 6) {
    return Fail(CoreError::Transport(fmt::format("Resposta PASV contém menos de 6 números: {}", reply_text)));
  }
  // For "(10,0,0,5,195,80)", the port is 195*256 + 80 = 50000.
  return static_cast<std::uint16_t>((numbers[4] << 8) | numbers[5]);
}

}  // namespace zelnora::transport
