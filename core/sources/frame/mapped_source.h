#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "codecs/parquet/parquet_batches.h"
#include "sources/catalog_entry.h"
#include "sources/catalog_source.h"
#include "sources/location.h"
#include "sources/mapping/canonical_table.h"
#include "sources/mapping/column_rules.h"

namespace zelnora::sources {

/// A source whose payload, a DBF table or a Parquet file, is mapped onto
/// its canonical columns.
struct MappedTable {
  CatalogEntry entry;
  Location location;
  std::span<const Column> columns;
  /// Empty: a Parquet payload that cannot be read is no data, as is any
  /// payload that cannot be decoded. Otherwise it is a `Decoding` error
  /// whose message names the file by this label ("Falha ao ler cabeçalho
  /// Parquet {label}: ...").
  std::string_view parquet_label = {};
};

/// Maps a payload onto the source's columns row by row. A DBF table gives
/// one batch; a Parquet file (recognised by its magic bytes) is read and
/// mapped a batch of at most `kParquetBatchRows` rows at a time, one output
/// batch each, with row-number identifiers counting across the whole file.
/// A payload that cannot be decoded gives one zero-row batch with the
/// source's schema, as does a DBF table without rows.
class MappedSource final : public CatalogSource {
 public:
  explicit MappedSource(const MappedTable& table) : CatalogSource(table.entry, table.location), table_(table) {}

  std::shared_ptr<arrow::Schema> schema() const override;

  Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload, const FetchRequest& request,
                                        const Infrastructure& infrastructure) const override;

 private:
  Result<DecodedPayload> DecodeDbf(std::span<const std::uint8_t> payload, const CanonicalTable& mapping) const;
  Result<DecodedPayload> DecodeParquet(std::span<const std::uint8_t> payload, const CanonicalTable& mapping) const;
  Result<DecodedPayload> OnUnreadableParquet(const ParquetFailure& failure) const;

  const MappedTable& table_;
};

}  // namespace zelnora::sources
