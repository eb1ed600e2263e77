#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sources/data_source.h"
#include "sources/frame/column_rules.h"
#include "codecs/parquet/parquet_batches.h"

namespace zelnora::sources {

/// A source that downloads one file from a location formatted from the
/// request and decodes it by itself: the frame of the survey,
/// environmental and global sources.
class FramedSource : public DataSource {
 public:
  /// Never fails: the location is a template filled from the request.
  Result<std::string> primary_url(const FetchRequest& request) const final;

  asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                             const Infrastructure& infrastructure) const final;

 protected:
  /// The primary location of `request`, from the source's catalog template.
  virtual std::string location(const FetchRequest& request) const = 0;
};

/// A schema field that admits no null, as most canonical columns.
std::shared_ptr<arrow::Field> NonNullField(std::string_view name, std::shared_ptr<arrow::DataType> type);

/// A schema field that admits nulls.
std::shared_ptr<arrow::Field> NullableField(std::string_view name, std::shared_ptr<arrow::DataType> type);

/// A source whose download is not decoded: any payload gives one zero-row
/// batch with the source's schema.
class DownloadOnlySource : public FramedSource {
 public:
  Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload,
                                        const Infrastructure& infrastructure) const final;
};

/// A source whose payload, a DBF table or a Parquet file, is mapped onto the
/// schema row by row through its column rules. A DBF table gives one batch;
/// a Parquet file (recognised by its magic bytes) is read and mapped a
/// batch of at most `kParquetBatchRows` rows at a time, one output batch
/// each, with generated row identifiers counting across the whole file.
/// Every result, a zero-row one included, has the source's schema; a
/// payload that cannot be decoded gives one zero-row batch.
class MappedSource : public FramedSource {
 public:
  /// The fields of the column rules, in order.
  std::shared_ptr<arrow::Schema> schema() const final;

  Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload,
                                        const Infrastructure& infrastructure) const final;

 protected:
  /// The output columns in schema order, each with its rule.
  virtual std::vector<rules::ColumnRule> columns() const = 0;

  /// What a Parquet payload that cannot be read gives: by default, like an
  /// undecodable DBF payload, one zero-row batch.
  virtual Result<DecodedPayload> OnUnreadableParquet(const ParquetFailure& failure) const;

 private:
  Result<DecodedPayload> DecodeDbf(std::span<const std::uint8_t> payload) const;
  Result<DecodedPayload> DecodeParquet(std::span<const std::uint8_t> payload) const;
};

}  // namespace zelnora::sources
