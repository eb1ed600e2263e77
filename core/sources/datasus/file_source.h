#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sources/catalog_entry.h"
#include "sources/catalog_source.h"
#include "sources/hosts.h"
#include "sources/location.h"
#include "sources/mapping/canonical_table.h"
#include "sources/mapping/column_rules.h"

namespace zelnora::sources::datasus {

/// A server that holds a copy of the primary DATASUS FTP tree, under `root`.
struct Mirror {
  std::string_view scheme;
  std::string_view host;
  std::string_view root;
};

/// The DATASUS HTTPS file-transfer portal, then the secondary FTP server.
inline constexpr Mirror kPortalThenSecondaryFtp[] = {
    {kHttps, hosts::kDatasusPortal, "/transferencia-download-de-arquivos"},
    {kFtp, hosts::kDatasusSecondaryFtp, ""},
};

/// What a fetch tries when the primary server has no file at the primary
/// location; without a strategy that failure is the fetch's.
struct MissingFile {
  enum class Strategy : std::uint8_t {
    kNone,
    /// The file at `other_path` (the same slots, filled with the same
    /// values), the primary failure reported if it is missing too.
    kOtherPath,
    /// The parts of a split file, named with a letter after the primary
    /// name (PASP2401a.dbc, PASP2401b.dbc, ...), fetched in letter order
    /// until one is missing, one batch each.
    kLetteredParts,
  };

  Strategy strategy = Strategy::kNone;
  std::string_view other_path = {};
};

consteval MissingFile TryOtherPath(std::string_view path) { return {MissingFile::Strategy::kOtherPath, path}; }
inline constexpr MissingFile kLetteredParts{MissingFile::Strategy::kLetteredParts};

/// A DATASUS information system published as one `.dbc` file per request.
struct FileTable {
  CatalogEntry entry;
  Location location;
  CanonicalTable canonical;
  std::span<const Mirror> mirrors = {};
  MissingFile missing_file = {};
};

/// A location on the primary DATASUS FTP server.
template <typename... Values>
consteval Location OnDatasusFtp(std::string_view path, Values... values) {
  return At(kFtp, hosts::kDatasusFtp, path, values...);
}

/// The state (UF) part of a file name: as the caller wrote it, or upper-cased
/// (full Unicode rules); "BR", the whole country, by default.
inline constexpr RequestValue kState = Jurisdiction("BR");
inline constexpr RequestValue kUpperState = Jurisdiction("BR", LetterCase::kUpper);

/// Downloads the request's `.dbc` file, decompresses it, decodes its DBF
/// table and maps it onto the system's canonical columns.
class FileSource final : public CatalogSource {
 public:
  explicit FileSource(const FileTable& table) : CatalogSource(table.entry, table.location), table_(table) {}

  std::shared_ptr<arrow::Schema> schema() const override;
  asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                             const Infrastructure& infrastructure) const override;
  std::vector<std::string> mirror_urls(const FetchRequest& request) const override;
  Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload, const FetchRequest& request,
                                        const Infrastructure& infrastructure) const override;

  const FileTable& table() const noexcept { return table_; }

 private:
  /// Downloads `location`, one file of `request`, and adds its batch, its
  /// download and its decoding steps to `into`. Transport and decoding
  /// errors pass unchanged.
  asio::awaitable<Status> FetchFile(std::string location, const FetchRequest& request,
                                    const Infrastructure& infrastructure, SourceFetch& into) const;

  asio::awaitable<Status> FetchOtherPath(const FetchRequest& request, const Infrastructure& infrastructure,
                                         CoreError primary_failure, SourceFetch& into) const;
  asio::awaitable<Status> FetchLetteredParts(const FetchRequest& request, const Infrastructure& infrastructure,
                                             CoreError primary_failure, SourceFetch& into) const;

  const FileTable& table_;
};

}  // namespace zelnora::sources::datasus
