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
  BatchCollector collected;
  Result<SourceFetch> fetched = co_await fetch_into(request, infrastructure, collected);
  if (fetched) fetched->batches = std::move(collected.batches);
  co_return fetched;
}

asio::awaitable<Result<SourceFetch>> CatalogSource::fetch_into(const FetchRequest& request,
                                                               const Infrastructure& infrastructure,
                                                               BatchSink& sink) const {
  auto streamed = co_await StreamFile(
      *infrastructure.transport, FormatUrl(location_, request),
      [this, &request, &infrastructure] {
        return payload_decoder(request, infrastructure, PayloadFormat::kAsPublished);
      },
      sink);
  if (!streamed) co_return Fail(std::move(streamed.error()));
  co_return SourceFetch{{}, {std::move(streamed->file)}, std::move(streamed->steps)};
}

}  // namespace zelnora::sources
