/*
 * Rejects a jurisdiction that is empty, "." or "..", or that holds a slash, a backslash or a
 * control character, and returns a Validation error with a Portuguese message; an absent value
 * passes.
 */
#include "engine/jurisdiction_check.h"

#include <cstdint>
#include <string_view>

namespace zelnora {
namespace {

// C0 controls, DEL, and the C1 controls U+0080..U+009F as UTF-8 encodes
// them (0xC2 followed by 0x80..0x9F).
bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // The bounds check keeps a 0xC2 in the last position from reading past the text, and such a
    // lone byte is not flagged: "S\xC2\x85" fails, while "S\xC2" passes.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<std::uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

Status CheckJurisdiction(const std::optional<std::string>& jurisdiction) {
  if (!jurisdiction) return {};
  const std::string_view text = *jurisdiction;
  if (text.empty() || text == "." || text == ".." || text.find_first_of("/\\") != std::string_view::npos ||
      HasControlCharacter(text)) {
    return Fail(CoreError::Validation(
        "Jurisdição inválida: informe a sigla da UF (por exemplo \"SP\"), sem barras, sem caracteres de controle "
        "e diferente de \".\" ou \"..\""));
  }
  return {};
}

}  // namespace zelnora
