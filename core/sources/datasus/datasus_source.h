#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sources/catalog.h"
#include "sources/data_source.h"
#include "sources/datasus/canonical_table.h"

namespace zelnora::sources::datasus {

/// A DATASUS information system published as one `.dbc` file per request
/// on the DATASUS FTP server. A system supplies its catalog entry, the path
/// of a request's file and its canonical column table; fetching and
/// decoding are the same for all.
class DatasusFileSource : public DataSource {
 public:
  SourceMetadata metadata() const override;
  std::shared_ptr<arrow::Schema> schema() const override;
  Result<std::string> primary_url(const FetchRequest& request) const override;
  asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                             const Infrastructure& infrastructure) const override;
  Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload,
                                        const Infrastructure& infrastructure) const override;

  /// How the source maps a decoded file onto its canonical batch.
  const CanonicalTable& canonical_table() const noexcept { return table_; }

 protected:
  DatasusFileSource(const catalog::Entry& entry, const CanonicalTable& table) : entry_(entry), table_(table) {}

  /// The path of the request's file on the DATASUS servers.
  virtual std::string Path(const FetchRequest& request) const = 0;

  /// The location of `path` on the primary DATASUS FTP server.
  std::string Location(std::string_view path) const;

  /// Downloads `location` and adds its batch, its download and its decoding
  /// steps to `into`. Transport and decoding errors pass unchanged.
  asio::awaitable<Status> FetchFile(std::string location, const Infrastructure& infrastructure,
                                    SourceFetch& into) const;

 private:
  const catalog::Entry& entry_;
  const CanonicalTable& table_;
};

}  // namespace zelnora::sources::datasus
