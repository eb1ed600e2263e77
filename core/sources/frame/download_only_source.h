#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "sources/catalog_entry.h"
#include "sources/catalog_source.h"
#include "sources/location.h"
#include "sources/mapping/canonical_table.h"

namespace zelnora::sources {

/// A source whose download is made but not decoded: nothing here reads its
/// format yet.
struct DownloadOnlyTable {
  CatalogEntry entry;
  Location location;
  /// The columns of its (always empty) result.
  std::span<const Field> fields;
};

/// Any payload of a download-only source gives one zero-row batch with the
/// source's schema.
class DownloadOnlySource final : public CatalogSource {
 public:
  explicit DownloadOnlySource(const DownloadOnlyTable& table)
      : CatalogSource(table.entry, table.location), table_(table) {}

  std::shared_ptr<arrow::Schema> schema() const override;

  Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload, const FetchRequest& request,
                                        const Infrastructure& infrastructure) const override;

 private:
  const DownloadOnlyTable& table_;
};

}  // namespace zelnora::sources
