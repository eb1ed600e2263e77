/*
 * Serves a source described by a catalog entry and a location. Metadata, request shape and URL
 * come from those two, and fetch downloads that URL and hands the bytes to the source's
 * decode_payload.
 */
#include "sources/catalog_source.h"

#include <utility>

#include "sources/download.h"

namespace zelnora::sources {

SourceMetadata CatalogSource::metadata() const { return Metadata(entry_); }

RequestShape CatalogSource::request_shape() const { return ShapeOf(location_); }

Result<std::string> CatalogSource::primary_url(const FetchRequest& request) const {
  return FormatUrl(location_, request);
}

asio::awaitable<Result<SourceFetch>> CatalogSource::fetch(const FetchRequest& request,
                                                          const Infrastructure& infrastructure) const {
  auto downloaded = co_await DownloadFile(*infrastructure.transport, FormatUrl(location_, request));
  if (!downloaded) co_return Fail(std::move(downloaded.error()));
  auto decoded = decode_payload(downloaded->bytes, request, infrastructure);
  if (!decoded) co_return Fail(std::move(decoded.error()));
  // The result carries the decoded batches, the downloaded file as its only file, and the decoding
  // steps.
  co_return SourceFetch{std::move(decoded->batches), {std::move(downloaded->file)}, std::move(decoded->steps)};
}

}  // namespace zelnora::sources
