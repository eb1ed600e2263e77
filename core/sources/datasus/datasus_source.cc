/*
 * Implements a DATASUS information system that serves each request from one `.dbc` file. The
 * catalog entry supplies the metadata and the primary location, and the canonical table supplies
 * the schema and the decoding. The `path_` function turns a request into a file path, which is
 * used for the primary URL, the fetch and the mirrors. `fetch` runs `FetchFile`, which downloads
 * the file, decodes it and appends the results to a `SourceFetch`. `decode_payload` decodes bytes
 * that were already downloaded.
 */
#include "sources/datasus/datasus_source.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <iterator>
#include <utility>

#include "sources/datasus/file_pipeline.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {

SourceMetadata DatasusFileSource::metadata() const { return catalog::Metadata(entry_); }

std::shared_ptr<arrow::Schema> DatasusFileSource::schema() const { return SchemaOf(table_.columns); }

Result<std::string> DatasusFileSource::primary_url(const FetchRequest& request) const {
  return Location(path_(request));
}

std::string DatasusFileSource::Location(std::string_view path) const { return catalog::Url(entry_.location, path); }

asio::awaitable<Result<SourceFetch>> DatasusFileSource::fetch(const FetchRequest& request,
                                                              const Infrastructure& infrastructure) const {
  SourceFetch fetched;
  // `fetched` starts empty, so this single file numbers its rows from 0.
  if (auto done = co_await FetchFile(Location(path_(request)), infrastructure, fetched); !done) {
    co_return Fail(std::move(done.error()));
  }
  co_return fetched;
}

std::vector<std::string> DatasusFileSource::mirror_urls(const FetchRequest& request) const {
  // With mirrors enabled, they share the request's path and differ only in server.
  if (mirrors_ == Mirrors::kNone) return {};
  return DatasusMirrors(path_(request));
}

Result<DecodedPayload> DatasusFileSource::decode_payload(std::span<const std::uint8_t> payload,
                                                         const Infrastructure& infrastructure) const {
  // The payload is decoded alone, so its rows are numbered from 0.
  return DecodeDbc(payload, infrastructure.decompressor, table_);
}

asio::awaitable<Status> DatasusFileSource::FetchFile(std::string location, const Infrastructure& infrastructure,
                                                     SourceFetch& into) const {
  auto downloaded = co_await DownloadFile(*infrastructure.transport, std::move(location));
  if (!downloaded) co_return Fail(std::move(downloaded.error()));
  // Parts of one fetch (the lettered files of a split month) number their
  // rows on from the parts before them, so placeholder identifiers stay
  // unique across the fetch.
  std::int64_t rows_before = 0;
  // Example: earlier batches of 1000 and 500 rows give 1500, so this file's placeholder
  // identifiers start at 1500.
  for (const auto& batch : into.batches) rows_before += batch->num_rows();
  auto decoded = DecodeDbc(downloaded->bytes, infrastructure.decompressor, table_, rows_before);
  if (!decoded) co_return Fail(std::move(decoded.error()));
  // `into` changes only after both the download and the decoding succeed, so a failing file leaves
  // earlier parts as they were.
  into.downloads.push_back(std::move(downloaded->file));
  into.batches.insert(into.batches.end(), std::make_move_iterator(decoded->batches.begin()),
                      std::make_move_iterator(decoded->batches.end()));
  into.steps.insert(into.steps.end(), std::make_move_iterator(decoded->steps.begin()),
                    std::make_move_iterator(decoded->steps.end()));
  co_return Status();
}

}  // namespace zelnora::sources::datasus
