#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/error.h"

namespace zelnora {

/// The request a snapshot holds the data of. Two fetches share snapshots
/// only when every field is equal: a July snapshot never answers January,
/// a "ZIKA" one never answers "DENG".
struct SnapshotKey {
  std::string dataset_id;
  /// Upper-cased jurisdiction, or "BR" for the whole country.
  std::string uf;
  std::int32_t year = 0;
  std::optional<std::uint8_t> month;
  /// The request's extra filters, values exactly as the caller gave them.
  std::map<std::string, std::string> filters;

  bool operator==(const SnapshotKey&) const = default;
};

/// The Hive partition directories of `key` under its dataset directory:
/// "uf=SP/year=2022/month=1/disease=DENG", the month left out when absent
/// (and unpadded, so that Hive readers type it as an integer) and the
/// filters in key order. Every byte of a name or value outside
/// letters, digits, "-", "_", "." and "~" is percent-encoded (a leading "_"
/// or "." of a filter name too, as Hive readers skip such folders), so no
/// value can add, leave or hide a directory level. A filter named like a
/// fixed level (uf, year, month, snapshot, in any case) fails with `Cache`.
Result<std::filesystem::path> PartitionDirectory(const SnapshotKey& key);

/// `key` as a reader sees it in messages: "datasus.sih, UF SP, ano 2022,
/// mês 1, disease=DENG".
std::string DescribeSnapshotKey(const SnapshotKey& key);

}  // namespace zelnora
