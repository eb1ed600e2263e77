/*
 * Supplies test doubles for whole fetches: ScriptedTransport answers downloads from per-URL queues
 * and logs every URL asked for. DeathsSource downloads its primary URL through whatever transport
 * the Infrastructure carries and turns the `.dbc` into a batch under its canonical schema.
 * FixedBatchesSource skips downloading and hands back preset batches. DeathsDbc builds the `.dbc`
 * bytes that DeathsSource decodes, so a test scripts `DeathsDbc(...)` as the response for
 * `DeathsSource::PrimaryUrl(request)` before running the fetch. All transport state sits behind
 * one mutex, so concurrent downloads can share one transport.
 */
#pragma once

// A scripted transport and a small DATASUS-like source for whole fetches:
// the transport answers each URL from a queue of scripted responses, and
// the source downloads its primary URL through it and maps the `.dbc` onto
// its canonical schema, as the real file sources do.

#include <arrow/api.h>
#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "codecs/blast/dbc_decompressor.h"
#include "codecs/dbf/reader.h"
#include "engine/fetch_pipeline.h"
#include "base/sha256.h"
#include "support/dcl_encoder.h"

namespace zelnora::testing {

using transport::Payload;

class ScriptedTransport final : public transport::PayloadTransport {
 public:
  /// Queues `response` for the next download of `url`; a URL with nothing
  /// queued fails like an unreachable server.
  void Script(const std::string& url, Result<Payload> response) {
    std::lock_guard lock(mutex_);
    // Responses for one URL are served first in, first out, each once. Scripting the same URL
    // twice sets up a first and a second answer, for example a failure and then a payload.
    script_[url].push_back(std::move(response));
  }

  asio::awaitable<Result<Payload>> download(std::string url) const override {
    std::lock_guard lock(mutex_);
    // The URL is logged before the lookup, so requested() also lists URLs that fail.
    requested_.push_back(url);
    // operator[] inserts an empty queue for an unscripted URL. An empty queue, whether never
    // filled or used up, gives the refusal below on every later call.
    auto& queue = script_[url];
    if (queue.empty()) co_return Fail(CoreError::Transport(fmt::format("Conexão recusada por {}", url)));
    Result<Payload> response = std::move(queue.front());
    queue.pop_front();
    co_return response;
  }

  // Returns a copy taken under the lock, in call order, repeats included.
  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

  /// Like the engine's FTP transport, it cannot retrieve web locations.
  bool Reaches(std::string_view url) const override { return !url.starts_with("https://"); }

 private:
  // These members are mutable because download() is const in the transport interface, yet it
  // consumes queued responses and appends to the log.
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::deque<Result<Payload>>> script_;
  mutable std::vector<std::string> requested_;
};

// Publisher's column layout: two character fields, 4 and 7 wide. DeathsDbc uses it when writing,
// and decode_payload finds the same names when reading.
inline const std::vector<dbf::testing::FieldSpec>& DeathFields() {
  static const std::vector<dbf::testing::FieldSpec> fields = {{"CAUSABAS", 'C', 4}, {"CODMUNRES", 'C', 7}};
  return fields;
}

/// A `.dbc` file holding one death record per (cause, municipality) pair.
inline Payload DeathsDbc(const std::vector<std::pair<std::string, std::string>>& rows,
                         const blast::DbcDecompressor& decompressor) {
  std::vector<std::string> records;
  // Each pair becomes one fixed-width DBF record in field order, cause first and municipality
  // second.
  for (const auto& [cause, municipality] : rows) records.push_back(dbf::testing::Record({cause, municipality}, DeathFields()));
  const std::vector<std::uint8_t> dbf = dbf::testing::MakeDbf(DeathFields(), records);
  // dBase header length is a 32-byte file header, 32 bytes per field descriptor and a one-byte
  // terminator, here 32 + 64 + 1 = 97. Only the bytes after it are compressed.
  const std::size_t header_size = 32 + 32 * DeathFields().size() + 1;
  const std::span<const std::uint8_t> header(dbf.data(), header_size);
  const std::span<const std::uint8_t> body(dbf.data() + header_size, dbf.size() - header_size);
  // The body is imploded with the tables of the decompressor passed in. MakeDbc joins the raw
  // header and the compressed body.
  return MakeDbc(header, Implode(body, decompressor.tables()));
}

/// A death-records source: primary file "ftp://primario.test/DO{UF}{YEAR}.dbc"
/// (year 0 has no file name), the mirrors it is built with, and a canonical
/// schema that renames the publisher's columns.
class DeathsSource final : public sources::DataSource {
 public:
  static constexpr std::string_view kId = "teste.obitos";

  explicit DeathsSource(std::vector<std::string> mirrors = {}) : mirrors_(std::move(mirrors)) {}

  static std::string PrimaryUrl(const FetchRequest& request) {
    return fmt::format("ftp://primario.test/DO{}{}.dbc", request.jurisdiction.value_or("BR"), request.year);
  }

  sources::SourceMetadata metadata() const override {
    return {.id = kId, .name = "Óbitos de teste", .publisher = "Testes", .periodicity = "Anual",
            .spatial_granularity = "Município", .coverage = Country{"BRA"}, .first_year = 0, .last_year = 2030};
  }
  sources::RequestShape request_shape() const override { return {sources::JurisdictionScope::kState, "BR", false, {}}; }

  std::shared_ptr<arrow::Schema> schema() const override {
    return arrow::schema({arrow::field("main_diagnosis_icd10", arrow::utf8()),
                          arrow::field("residence_municipality", arrow::utf8())});
  }

  Result<std::string> primary_url(const FetchRequest& request) const override {
    // Year 0 is refused as a validation error before any URL is built.
    if (request.year == 0) return Fail(CoreError::Validation("Ano 0 não tem arquivo"));
    return PrimaryUrl(request);
  }

  // Every request gets the same list: whatever the constructor received.
  std::vector<std::string> mirror_urls(const FetchRequest& /*request*/) const override { return mirrors_; }

  asio::awaitable<Result<sources::SourceFetch>> fetch(const FetchRequest& request,
                                                      const sources::Infrastructure& infrastructure) const override {
    // fetch itself tries only the primary URL and never reads mirrors_.
    const std::string url = PrimaryUrl(request);
    Result<Payload> payload = co_await infrastructure.transport->download(url);
    if (!payload) co_return Fail(std::move(payload.error()));
    // Records the download's provenance: the URL, the SHA-256 hex digest of the bytes, the time of
    // arrival and the byte size. It becomes the single file entry of the result.
    const sources::DownloadedFile file{url, Sha256Hex(*payload), std::chrono::system_clock::now(), payload->size()};
    Result<sources::DecodedPayload> decoded = decode_payload(*payload, request, infrastructure);
    if (!decoded) co_return Fail(std::move(decoded.error()));
    co_return sources::SourceFetch{std::move(decoded->batches), {file}, std::move(decoded->steps)};
  }

  Result<sources::DecodedPayload> decode_payload(std::span<const std::uint8_t> payload,
                                                 const FetchRequest& /*request*/,
                                                 const sources::Infrastructure& /*infrastructure*/) const override {
    // Decompresses the `.dbc` back to DBF bytes, then reads them into one record batch with the
    // publisher's column names.
    Result<std::vector<std::uint8_t>> dbf = decompressor_.Decompress(payload);
    if (!dbf) return Fail(std::move(dbf.error()));
    Result<std::shared_ptr<arrow::RecordBatch>> table = dbf::ReadDbf(*dbf);
    if (!table) return Fail(std::move(table.error()));
    const auto cause = (*table)->GetColumnByName("CAUSABAS");
    const auto municipality = (*table)->GetColumnByName("CODMUNRES");
    // If either name is absent, the file lacks the publisher's layout, and this is reported as a
    // schema mismatch rather than as an empty batch.
    if (!cause || !municipality) return Fail(CoreError::SchemaMismatch("colunas ausentes"));
    // The publisher's arrays are reused as they are under the canonical names, matched by
    // position: CAUSABAS becomes main_diagnosis_icd10 and CODMUNRES becomes
    // residence_municipality.
    auto batch = arrow::RecordBatch::Make(schema(), (*table)->num_rows(), {cause, municipality});
    // Records three steps with their counts: the decompressed DBF size in bytes, the rows decoded
    // and the two mapped columns.
    return sources::DecodedPayload{{batch},
                                   {{"dbc_decompress", {{"bytes", dbf->size()}}},
                                    {"dbf_decode", {{"rows", (*table)->num_rows()}}},
                                    {"canonical_mapping", {{"columns", 2}}}}};
  }

 private:
  std::vector<std::string> mirrors_;
  blast::DbcDecompressor decompressor_ = blast::DbcDecompressor::Make().value();
};

}  // namespace zelnora::testing

namespace zelnora::testing {

/// A source whose fetch downloads nothing and yields fixed batches, for the
/// steps that follow the fetch.
class FixedBatchesSource final : public sources::DataSource {
 public:
  static constexpr std::string_view kId = "teste.fixo";

  explicit FixedBatchesSource(std::vector<std::shared_ptr<arrow::RecordBatch>> batches)
      : batches_(std::move(batches)) {}

  sources::SourceMetadata metadata() const override {
    return {.id = kId, .name = "Fixo", .publisher = "Testes", .periodicity = "Anual",
            .spatial_granularity = "Município", .coverage = Country{"BRA"}, .first_year = 0, .last_year = 2030};
  }
  sources::RequestShape request_shape() const override { return {sources::JurisdictionScope::kState, "BR", false, {}}; }
  // An empty schema; fetch returns the preset batches whatever their columns.
  std::shared_ptr<arrow::Schema> schema() const override { return arrow::schema({}); }
  // A fixed URL whatever the request; fetch never downloads it.
  Result<std::string> primary_url(const FetchRequest& /*request*/) const override {
    return std::string("ftp://fixo.test/dados.dbc");
  }

  asio::awaitable<Result<sources::SourceFetch>> fetch(const FetchRequest& /*request*/,
                                                      const sources::Infrastructure& /*infrastructure*/) const override {
    // Returns no downloaded files and no steps, only the preset batches, handed out again on each
    // call.
    co_return sources::SourceFetch{batches_, {}, {}};
  }

  Result<sources::DecodedPayload> decode_payload(std::span<const std::uint8_t> /*payload*/,
                                                 const FetchRequest& /*request*/,
                                                 const sources::Infrastructure& /*infrastructure*/) const override {
    // Always fails with a decoding error, since this source has nothing to decode.
    return Fail(CoreError::Decoding("sem decodificação"));
  }

 private:
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches_;
};

}  // namespace zelnora::testing
