/*
 * Decodes the payload of a catalog-described mapped source using the columns of its `MappedTable`.
 * `decode_payload` builds one `CanonicalTable` for the request and routes the bytes by their
 * leading magic to DBF or Parquet decoding, each mapping rows through `MapTable`. Parquet is read
 * a batch at a time with a running row offset. Failures to open the file or read a batch go to
 * `OnUnreadableParquet`, which gives zero rows when `parquet_label` is empty and otherwise a
 * `Decoding` error naming the failed stage.
 */
#include "sources/frame/mapped_source.h"

#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <utility>

#include "codecs/dbf/reader.h"
#include "sources/decoding.h"
#include "sources/mapping/canonical_table.h"

namespace zelnora::sources {

std::shared_ptr<arrow::Schema> MappedSource::schema() const { return SchemaOf(table_.columns); }

Result<DecodedPayload> MappedSource::decode_payload(std::span<const std::uint8_t> payload, const FetchRequest& request,
                                                    const Infrastructure& /*infrastructure*/) const {
  // The mapping depends on the request and is built once, then shared by every batch of the
  // payload.
  const CanonicalTable mapping = MappingFor({table_.columns}, request);
  return StartsLikeParquet(payload) ? DecodeParquet(payload, mapping) : DecodeDbf(payload, mapping);
}

Result<DecodedPayload> MappedSource::DecodeDbf(std::span<const std::uint8_t> payload,
                                               const CanonicalTable& mapping) const {
  // A payload that is no DBF table is no data rather than a failure: the
  // publishers' locations may serve other formats or error pages.
  auto raw = dbf::ReadDbf(payload);
  if (!raw) return EmptyPayload(schema());
  auto batch = MapTable(DecodedTable(*raw), mapping);
  if (!batch) return Fail(std::move(batch.error()));
  const std::int64_t rows = (*raw)->num_rows();
  return DecodedPayload{{std::move(*batch)},
                        {TableDecodeStep("dbf_decode", rows, (*raw)->num_columns()),
                         MappingStep(entry().id, rows, static_cast<std::int64_t>(table_.columns.size()))}};
}

Result<DecodedPayload> MappedSource::DecodeParquet(std::span<const std::uint8_t> payload,
                                                   const CanonicalTable& mapping) const {
  auto batches = ParquetBatches::Open(payload);
  if (!batches) return OnUnreadableParquet(batches.error());
  DecodedPayload decoded;
  // One schema object is passed to the mapping of every batch.
  const std::shared_ptr<arrow::Schema> output_schema = schema();
  std::int64_t rows = 0;
  while (true) {
    auto raw = batches->Next();
    if (!raw) return OnUnreadableParquet(raw.error());
    if (!*raw) break;
    // The running `rows` total is the first row of this batch within the file.
    auto batch = MapTable(DecodedTable(*raw), mapping, rows, output_schema);
    if (!batch) return Fail(std::move(batch.error()));
    rows += (*raw)->num_rows();
    decoded.batches.push_back(std::move(*batch));
  }
  if (decoded.batches.empty()) {
    auto empty = EmptyPayload(schema());
    if (!empty) return empty;
    decoded.batches = std::move(empty->batches);
  }
  decoded.steps = {TableDecodeStep("parquet_decode", rows, batches->num_columns()),
                   MappingStep(entry().id, rows, static_cast<std::int64_t>(table_.columns.size()))};
  return decoded;
}

Result<DecodedPayload> MappedSource::OnUnreadableParquet(const ParquetFailure& failure) const {
  // An empty label means an unreadable Parquet file is treated as no data, not as an error.
  if (table_.parquet_label.empty()) return EmptyPayload(schema());
  switch (failure.stage) {
    case ParquetFailure::Stage::kFooter:
      return Fail(CoreError::Decoding(
          fmt::format("Falha ao ler cabeçalho Parquet {}: {}", table_.parquet_label, failure.reason)));
    case ParquetFailure::Stage::kReader:
      return Fail(CoreError::Decoding(
          fmt::format("Falha ao construir leitor Parquet {}: {}", table_.parquet_label, failure.reason)));
    // A batch failure leaves the switch and takes the shared final message below.
    case ParquetFailure::Stage::kBatch: break;
  }
  return Fail(CoreError::Decoding(
      fmt::format("Erro na leitura de batch Parquet {}: {}", table_.parquet_label, failure.reason)));
}

}  // namespace zelnora::sources
