/*
 * Creates, prints and parses 16-byte version-4 UUIDs. Generation fills the bytes from OpenSSL's
 * random generator and then forces the version and variant bits. Printing and parsing share
 * IsHyphenPosition: in the 36-character form, hyphens sit at character offsets 8, 13, 18 and 23.
 */
#include "base/uuid.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <fmt/format.h>

namespace zelnora {
namespace {

constexpr bool IsHyphenPosition(std::size_t position) {
  return position == 8 || position == 13 || position == 18 || position == 23;
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

Result<Uuid> NewUuidV4() {
  Uuid uuid{};
  // OpenSSL's generator is seeded from the kernel (getrandom) and reseeds
  // itself, so this is the operating system's entropy without a system call
  // per identifier.
  if (RAND_bytes(uuid.data(), static_cast<int>(uuid.size())) != 1) {
    return Fail(CoreError::Io(fmt::format("fonte de entropia do sistema indisponível: {}",
                                          ERR_error_string(ERR_get_error(), nullptr))));
  }
  // The high nibble of byte 6 becomes 4, and the top two bits of byte 8 become 10, so byte 8
  // prints as 8, 9, a or b.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // variant 10 (RFC 4122)
  return uuid;
}

std::string FormatUuid(const Uuid& uuid) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // The hyphen is placed by the length written so far: after four bytes the text holds 8 digits,
    // so a hyphen precedes the fifth byte.
    if (IsHyphenPosition(text.size())) text.push_back('-');
    text.push_back(kHexDigits[uuid[i] >> 4]);
    text.push_back(kHexDigits[uuid[i] & 0x0F]);
  }
  return text;
}

std::optional<Uuid> ParseUuid(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid uuid{};
  std::size_t byte = 0;
  for (std::size_t position = 0; position < text.size(); position += 2) {
    if (IsHyphenPosition(position)) {
      if (text[position] != '-') return std::nullopt;
      // After a hyphen the position moves to the next digit pair, so offset 8 moves on to 9, then
      // 11, and so on.
      ++position;
    }
    const int high = HexValue(text[position]);
    const int low = HexValue(text[position + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    uuid[byte++] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return uuid;
}

}  // namespace zelnora
