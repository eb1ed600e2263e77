#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "sources/catalog_entry.h"
#include "sources/data_source.h"
#include "sources/location.h"

namespace zelnora::sources {

/// A source described by its catalog entry and the location of its primary
/// file, both constants of the program that the source refers to. Its fetch
/// downloads that file and decodes it with `decode_payload`.
class CatalogSource : public DataSource {
 public:
  CatalogSource(const CatalogEntry& entry, const Location& location) : entry_(entry), location_(location) {}

  SourceMetadata metadata() const final;

  /// Derived from the location: what it names is what the source reads.
  RequestShape request_shape() const final;

  /// Never fails: the location is a template filled from the request.
  Result<std::string> primary_url(const FetchRequest& request) const final;

  asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                             const Infrastructure& infrastructure) const override;

 protected:
  const CatalogEntry& entry() const noexcept { return entry_; }
  const Location& location() const noexcept { return location_; }

 private:
  const CatalogEntry& entry_;
  const Location& location_;
};

}  // namespace zelnora::sources
