/*
 * Runs the download-and-decode frame: `fetch` downloads the file at the source's templated
 * location, hands its bytes to the virtual `decode_payload`, and returns the batches together with
 * the downloaded file and the processing steps. `MappedSource` picks Parquet or DBF by the
 * payload's leading bytes, then maps each publisher table through `MapTable`, which runs every
 * column rule over one `DecodedTable` and assembles a batch from the rules' fields. A DBF payload
 * that cannot be read, and by default a Parquet payload that cannot be read, give one zero-row
 * batch with the schema. This means a result always carries the schema.
 */
#include "sources/frame/framed_source.h"

#include <arrow/api.h>

#include <utility>

#include "codecs/dbf/reader.h"
#include "sources/datasus/canonical_table.h"
#include "sources/datasus/file_pipeline.h"

namespace zelnora::sources {
namespace {

// One zero-row batch with `schema`, and no step: nothing was decoded.
Result<DecodedPayload> EmptyPayload(std::shared_ptr<arrow::Schema> schema) {
  auto batch = arrow::RecordBatch::MakeEmpty(std::move(schema));
  // Arrow's message is kept, rewrapped as a transform failure.
  if (!batch.ok()) return Fail(datasus::TransformFailure(batch.status().message()));
  return DecodedPayload{{std::move(*batch)}, {}};
}

// For example, DecodeStep("dbf_decode", 120, 8) records rows 120 and columns 8 under that
// operation name.
ProcessingStep DecodeStep(std::string op, std::int64_t rows, int columns) {
  return {std::move(op), {{"rows", rows}, {"columns", columns}}};
}

// One publisher table mapped onto the rules' columns, its first row being
// row `first_row` of the whole payload.
Result<std::shared_ptr<arrow::RecordBatch>> MapTable(const std::vector<rules::ColumnRule>& columns,
                                                     const std::shared_ptr<arrow::RecordBatch>& raw,
                                                     std::int64_t first_row) {
  const DecodedTable table(raw);
  // `rows` refers to `table`, which lives until this function returns, so every `build` call below
  // sees a valid table.
  const rules::TableRows rows{table, first_row};
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  // Rules run in order, so `fields[i]` and `arrays[i]` come from the same rule. The first rule
  // that fails aborts the whole table, and no partial batch is returned.
  for (const auto& column : columns) {
    auto array = column.build(rows);
    if (!array.ok()) return Fail(datasus::TransformFailure(array.status().message()));
    fields.push_back(column.field);
    arrays.push_back(std::move(*array));
  }
  // The row count comes from the publisher table rather than from the arrays, and
  // `TransformFailure` is the error maker handed to the assembly.
  return datasus::AssembleBatch(arrow::schema(std::move(fields)), table.num_rows(), std::move(arrays),
                                &datasus::TransformFailure);
}

ProcessingStep MappingStep(std::string_view source_id, std::int64_t rows, std::size_t columns) {
  // The column count is that of the rules, not of the publisher's table.
  return {"canonical_mapping", {{"source_id", source_id}, {"rows", rows}, {"columns", columns}}};
}

}  // namespace

std::shared_ptr<arrow::Field> NonNullField(std::string_view name, std::shared_ptr<arrow::DataType> type) {
  // The third argument of `arrow::field` is the nullable flag.
  return arrow::field(std::string(name), std::move(type), false);
}

std::shared_ptr<arrow::Field> NullableField(std::string_view name, std::shared_ptr<arrow::DataType> type) {
  return arrow::field(std::string(name), std::move(type), true);
}

Result<std::string> FramedSource::primary_url(const FetchRequest& request) const { return location(request); }

asio::awaitable<Result<SourceFetch>> FramedSource::fetch(const FetchRequest& request,
                                                         const Infrastructure& infrastructure) const {
  // The download comes first, and a failure there ends the fetch before any decoding. A decoding
  // failure is likewise returned unchanged.
  auto downloaded = co_await datasus::DownloadFile(*infrastructure.transport, location(request));
  if (!downloaded) co_return Fail(std::move(downloaded.error()));
  auto decoded = decode_payload(downloaded->bytes, infrastructure);
  if (!decoded) co_return Fail(std::move(decoded.error()));
  // The downloaded file record travels with the batches and steps.
  co_return SourceFetch{std::move(decoded->batches), {std::move(downloaded->file)}, std::move(decoded->steps)};
}

Result<DecodedPayload> DownloadOnlySource::decode_payload(std::span<const std::uint8_t> /*payload*/,
                                                          const Infrastructure& /*infrastructure*/) const {
  // Both arguments are ignored, so the result depends only on `schema()`.
  return EmptyPayload(schema());
}

std::shared_ptr<arrow::Schema> MappedSource::schema() const {
  arrow::FieldVector fields;
  // `columns()` returns a fresh vector, so moving the fields out of it leaves no rule in use
  // afterwards.
  for (auto& column : columns()) fields.push_back(std::move(column.field));
  return arrow::schema(std::move(fields));
}

Result<DecodedPayload> MappedSource::OnUnreadableParquet(const ParquetFailure& /*failure*/) const {
  return EmptyPayload(schema());
}

Result<DecodedPayload> MappedSource::decode_payload(std::span<const std::uint8_t> payload,
                                                    const Infrastructure& /*infrastructure*/) const {
  // Anything without the Parquet magic is tried as DBF, so an error page or another format ends in
  // the DBF path's empty result.
  return StartsLikeParquet(payload) ? DecodeParquet(payload) : DecodeDbf(payload);
}

Result<DecodedPayload> MappedSource::DecodeDbf(std::span<const std::uint8_t> payload) const {
  // A payload that is no DBF table is no data rather than a failure: the
  // publishers' locations may serve other formats or error pages.
  auto raw = dbf::ReadDbf(payload);
  if (!raw) return EmptyPayload(schema());
  // The rules are built once per payload and reused for the mapping and for the step's column
  // count.
  const auto rules = columns();
  // A DBF payload is a single table, so its generated identifiers start at row 0.
  auto batch = MapTable(rules, *raw, 0);
  if (!batch) return Fail(std::move(batch.error()));
  const std::int64_t rows = (*raw)->num_rows();
  return DecodedPayload{{std::move(*batch)},
                        {DecodeStep("dbf_decode", rows, (*raw)->num_columns()),
                         MappingStep(metadata().id, rows, rules.size())}};
}

Result<DecodedPayload> MappedSource::DecodeParquet(std::span<const std::uint8_t> payload) const {
  // Failing to open the file and failing to read a batch both go to `OnUnreadableParquet`, which a
  // subclass may turn into an error.
  auto batches = ParquetBatches::Open(payload);
  if (!batches) return OnUnreadableParquet(batches.error());
  const auto rules = columns();
  DecodedPayload decoded;
  std::int64_t rows = 0;
  while (true) {
    auto raw = batches->Next();
    if (!raw) return OnUnreadableParquet(raw.error());
    // A null batch marks the end of the file.
    if (!*raw) break;
    // `rows` is the offset of this table in the file. With batches of 1000 and 500 rows, the
    // second batch is mapped with `first_row` 1000, so generated identifiers continue from there.
    auto batch = MapTable(rules, *raw, rows);
    if (!batch) return Fail(std::move(batch.error()));
    // The offset advances only after a successful mapping.
    rows += (*raw)->num_rows();
    decoded.batches.push_back(std::move(*batch));
  }
  // A file that yields no batch still returns one zero-row batch, so the result carries the
  // schema.
  if (decoded.batches.empty()) {
    auto empty = EmptyPayload(schema());
    if (!empty) return empty;
    decoded.batches = std::move(empty->batches);
  }
  // The column count reported here is that of the Parquet file, while the mapping step reports the
  // count of the rules.
  decoded.steps = {DecodeStep("parquet_decode", rows, batches->num_columns()),
                   MappingStep(metadata().id, rows, rules.size())};
  return decoded;
}

}  // namespace zelnora::sources
