#pragma once

#include <string>
#include <string_view>

namespace zelnora::dbf {

/// True when every byte is below 0x80.
bool IsAscii(std::string_view bytes) noexcept;

/// Appends `bytes` read as ISO-8859-1 (byte value = code point) as UTF-8.
void AppendLatin1AsUtf8(std::string_view bytes, std::string& out);

enum class TrimmedSides { kEnd, kBoth };

/// Removes ASCII white space (space, tab, line feed, vertical tab, form feed,
/// carriage return) from the end, or from both ends.
std::string_view TrimAsciiWhiteSpace(std::string_view text, TrimmedSides sides) noexcept;

/// The text of a DBF value or field name. Bytes that form valid UTF-8 are
/// kept as they are and trimmed of Unicode white space. Anything else is read
/// as ISO-8859-1, which DATASUS writes and which maps every byte to a
/// character, so nothing is lost; such text is trimmed of ASCII white space
/// only, so that bytes 0x85 and 0xA0 (letters in code page 850 files) survive
/// and the text can still be re-read in another code page byte for byte.
/// The result views `raw` or `scratch`, whose previous content it replaces.
std::string_view DecodeDbfText(std::string_view raw, TrimmedSides sides, std::string& scratch);

}  // namespace zelnora::dbf
