/*
 * Turns a snapshot key into its Hive partition path and into a readable description.
 * PartitionDirectory writes the levels uf, year, the optional month, then each filter in the map's
 * key order. It percent-encodes names and values through PercentEncoded and rejects any filter
 * name that IsFixedLevel matches. DescribeSnapshotKey writes the same fields unencoded, for
 * messages.
 */
#include "io/cache/snapshot_key.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "base/ascii.h"

namespace zelnora {
namespace {

constexpr std::array<std::string_view, 4> kFixedLevels = {"uf", "year", "month", "snapshot"};

bool IsPlain(char character) {
  return IsAsciiLetter(character) || IsAsciiDigit(character) || character == '-' || character == '_' ||
         character == '.' || character == '~';
}

std::string PercentEncoded(std::string_view text, bool is_filter_name) {
  std::string encoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char character = text[i];
    // Only the first byte of a filter name is forced out, so "_x" becomes "%5Fx". A "_" later in
    // the name, or at the start of a value or of the uf, stays as it is.
    const bool hidden_start = is_filter_name && i == 0 && (character == '_' || character == '.');
    if (IsPlain(character) && !hidden_start) {
      encoded.push_back(character);
    } else {
      // Each byte is encoded on its own as two upper-case hex digits, so a space becomes "%20" and
      // a multi-byte UTF-8 letter becomes one escape per byte.
      encoded += fmt::format("%{:02X}", static_cast<unsigned char>(character));
    }
  }
  return encoded;
}

// Hive readers match partition names without regard to case.
bool IsFixedLevel(std::string_view name) {
  for (std::string_view level : kFixedLevels) {
    if (name.size() != level.size()) continue;
    bool same = true;
    // Both sides are upper-cased, so "Year" or "MONTH" also match; the size check above keeps the
    // index within both strings.
    for (std::size_t i = 0; i < name.size(); ++i) same = same && AsciiUpper(name[i]) == AsciiUpper(level[i]);
    if (same) return true;
  }
  return false;
}

}  // namespace

Result<std::filesystem::path> PartitionDirectory(const SnapshotKey& key) {
  std::filesystem::path directory = fmt::format("uf={}", PercentEncoded(key.uf, false));
  directory /= fmt::format("year={}", key.year);
  // The month is printed as an unpadded decimal number, so month 1 gives "month=1".
  if (key.month) directory /= fmt::format("month={}", unsigned{*key.month});
  for (const auto& [name, value] : key.filters) {
    // The check runs on the raw name, before encoding, and one bad filter fails the whole path.
    if (IsFixedLevel(name)) {
      return Fail(CoreError::Cache(
          fmt::format("o filtro '{}' tem o nome de um nível fixo das partições do cache (uf, year, month, snapshot)",
                      name)));
    }
    directory /= fmt::format("{}={}", PercentEncoded(name, true), PercentEncoded(value, false));
  }
  return directory;
}

std::string DescribeSnapshotKey(const SnapshotKey& key) {
  std::string text = fmt::format("{}, UF {}, ano {}", key.dataset_id, key.uf, key.year);
  if (key.month) text += fmt::format(", mês {}", unsigned{*key.month});
  for (const auto& [name, value] : key.filters) text += fmt::format(", {}={}", name, value);
  return text;
}

}  // namespace zelnora
