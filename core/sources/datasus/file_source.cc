#include "sources/datasus/file_source.h"

#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "io/transport/ftp_failure.h"
#include "sources/datasus/dbc_table.h"
#include "sources/download.h"

namespace zelnora::sources::datasus {
namespace {

// `url` with `letter` before its extension: the name of one part of a
// split file.
std::string PartUrl(std::string url, char letter) {
  const std::size_t extension = url.rfind('.');
  url.insert(extension == std::string::npos ? url.size() : extension, 1, letter);
  return url;
}

}  // namespace

std::shared_ptr<arrow::Schema> FileSource::schema() const { return SchemaOf(table_.canonical.columns); }

std::vector<std::string> FileSource::mirror_urls(const FetchRequest& request) const {
  std::vector<std::string> urls;
  const std::string path = FormatPath(location(), request);
  for (const Mirror& mirror : table_.mirrors) {
    urls.push_back(fmt::format("{}://{}{}{}", mirror.scheme, mirror.host, mirror.root, path));
  }
  return urls;
}

Result<DecodedPayload> FileSource::decode_payload(std::span<const std::uint8_t> payload, const FetchRequest& request,
                                                  const Infrastructure& /*infrastructure*/) const {
  return DecodeDbc(payload, entry().id, MappingFor(table_.canonical, request));
}

asio::awaitable<Result<SourceFetch>> FileSource::fetch(const FetchRequest& request,
                                                       const Infrastructure& infrastructure) const {
  SourceFetch fetched;
  Status primary = co_await FetchFile(FormatUrl(location(), request), request, infrastructure, fetched);
  if (!primary && transport::IsFileNotFound(primary.error())) {
    switch (table_.missing_file.strategy) {
      case MissingFile::Strategy::kNone: break;
      case MissingFile::Strategy::kOtherPath:
        primary = co_await FetchOtherPath(request, infrastructure, std::move(primary.error()), fetched);
        break;
      case MissingFile::Strategy::kLetteredParts:
        primary = co_await FetchLetteredParts(request, infrastructure, std::move(primary.error()), fetched);
        break;
    }
  }
  if (!primary) co_return Fail(std::move(primary.error()));
  co_return fetched;
}

// DATASUS moves a file once its year is closed (SINAN: from PRELIM to
// FINAIS). If it is missing there too, the primary failure names the
// location the user asked for.
asio::awaitable<Status> FileSource::FetchOtherPath(const FetchRequest& request, const Infrastructure& infrastructure,
                                                   CoreError primary_failure, SourceFetch& into) const {
  Location other = location();
  other.path = table_.missing_file.other_path;
  Status moved = co_await FetchFile(FormatUrl(other, request), request, infrastructure, into);
  if (!moved && transport::IsFileNotFound(moved.error())) co_return Fail(std::move(primary_failure));
  co_return moved;
}

// DATASUS splits the production of large states into parts named with a
// trailing letter; the plain name then does not exist.
asio::awaitable<Status> FileSource::FetchLetteredParts(const FetchRequest& request,
                                                       const Infrastructure& infrastructure,
                                                       CoreError primary_failure, SourceFetch& into) const {
  const std::string whole = FormatUrl(location(), request);
  for (char part = 'a'; part <= 'z'; ++part) {
    Status fetched_part = co_await FetchFile(PartUrl(whole, part), request, infrastructure, into);
    if (fetched_part) continue;
    if (!transport::IsFileNotFound(fetched_part.error())) co_return fetched_part;
    break;
  }
  if (into.batches.empty()) co_return Fail(std::move(primary_failure));
  co_return Status();
}

asio::awaitable<Status> FileSource::FetchFile(std::string location, const FetchRequest& request,
                                              const Infrastructure& infrastructure, SourceFetch& into) const {
  auto downloaded = co_await DownloadFile(*infrastructure.transport, std::move(location));
  if (!downloaded) co_return Fail(std::move(downloaded.error()));
  // Parts of one fetch (the lettered files of a split month) number their
  // rows on from the parts before them, so row-number identifiers stay
  // unique across the fetch.
  std::int64_t rows_before = 0;
  for (const auto& batch : into.batches) rows_before += batch->num_rows();
  auto decoded = DecodeDbc(downloaded->bytes, entry().id, MappingFor(table_.canonical, request), rows_before);
  if (!decoded) co_return Fail(std::move(decoded.error()));
  into.downloads.push_back(std::move(downloaded->file));
  into.batches.insert(into.batches.end(), std::make_move_iterator(decoded->batches.begin()),
                      std::make_move_iterator(decoded->batches.end()));
  into.steps.insert(into.steps.end(), std::make_move_iterator(decoded->steps.begin()),
                    std::make_move_iterator(decoded->steps.end()));
  co_return Status();
}

}  // namespace zelnora::sources::datasus
