#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sources/catalog.h"
#include "sources/data_source.h"
#include "sources/datasus/canonical_table.h"

namespace zelnora::sources::datasus {

/// A DATASUS information system published as one `.dbc` file per request
/// on the DATASUS FTP server. A system supplies its catalog entry, its
/// canonical column table and the path of a request's file; fetching and
/// decoding are the same for all.
class DatasusFileSource : public DataSource {
 public:
  /// The path of a request's file on the DATASUS servers.
  using PathOf = std::string (*)(const FetchRequest& request);

  enum class Mirrors : std::uint8_t {
    kNone,
    /// The DATASUS HTTPS portal, then the secondary FTP server, same path.
    kPortalThenSecondaryFtp,
  };

  DatasusFileSource(const catalog::Entry& entry, const CanonicalTable& table, PathOf path,
                    Mirrors mirrors = Mirrors::kNone)
      : entry_(entry), table_(table), path_(path), mirrors_(mirrors) {}

  SourceMetadata metadata() const override;
  std::shared_ptr<arrow::Schema> schema() const override;
  Result<std::string> primary_url(const FetchRequest& request) const override;
  asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                             const Infrastructure& infrastructure) const override;
  std::vector<std::string> mirror_urls(const FetchRequest& request) const override;
  Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload,
                                        const Infrastructure& infrastructure) const override;

  /// How the source maps a decoded file onto its canonical batch.
  const CanonicalTable& canonical_table() const noexcept { return table_; }

 protected:
  /// The location of `path` on the primary DATASUS FTP server.
  std::string Location(std::string_view path) const;

  /// Downloads `location` and adds its batch, its download and its decoding
  /// steps to `into`. Transport and decoding errors pass unchanged.
  asio::awaitable<Status> FetchFile(std::string location, const Infrastructure& infrastructure,
                                    SourceFetch& into) const;

 private:
  const catalog::Entry& entry_;
  const CanonicalTable& table_;
  PathOf path_;
  Mirrors mirrors_;
};

}  // namespace zelnora::sources::datasus
