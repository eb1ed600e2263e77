#include "sources/datasus/file_source.h"

#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "io/transport/ftp_failure.h"
#include "sources/datasus/dbc_table.h"
#include "sources/decoding.h"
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

Result<std::unique_ptr<PayloadDecoder>> FileSource::MakeDecoder(TableFormat format, const FetchRequest& request,
                                                                std::int64_t first_row) const {
  auto decoder = DbcTableDecoder::Make(format, entry().id, MappingFor(table_.canonical, request), first_row);
  if (!decoder) return Fail(std::move(decoder.error()));
  return std::unique_ptr<PayloadDecoder>(std::move(*decoder));
}

Result<std::unique_ptr<PayloadDecoder>> FileSource::payload_decoder(const FetchRequest& request,
                                                                    const Infrastructure& /*infrastructure*/,
                                                                    PayloadFormat format) const {
  return MakeDecoder(format == PayloadFormat::kDbf ? TableFormat::kDbf : TableFormat::kDbc, request, 0);
}

Result<DecodedPayload> FileSource::decode_payload(std::span<const std::uint8_t> payload, const FetchRequest& request,
                                                  const Infrastructure& infrastructure) const {
  auto decoder = payload_decoder(request, infrastructure, PayloadFormat::kAsPublished);
  if (!decoder) return Fail(std::move(decoder.error()));
  return DecodeWhole(**decoder, payload);
}

asio::awaitable<Result<SourceFetch>> FileSource::fetch_into(const FetchRequest& request,
                                                            const Infrastructure& infrastructure,
                                                            BatchSink& sink) const {
  Progress progress{request, infrastructure, sink, {}, 0};
  Status primary = co_await FetchFile(FormatUrl(location(), request), progress);
  if (!primary && transport::IsFileNotFound(primary.error())) {
    switch (table_.missing_file.strategy) {
      case MissingFile::Strategy::kNone: break;
      case MissingFile::Strategy::kOtherPath:
        primary = co_await FetchOtherPath(request, std::move(primary.error()), progress);
        break;
      case MissingFile::Strategy::kLetteredParts:
        primary = co_await FetchLetteredParts(request, std::move(primary.error()), progress);
        break;
    }
  }
  if (!primary) co_return Fail(std::move(primary.error()));
  co_return std::move(progress.fetched);
}

// DATASUS moves a file once its year is closed (SINAN: from PRELIM to
// FINAIS). If it is missing there too, the primary failure names the
// location the user asked for.
asio::awaitable<Status> FileSource::FetchOtherPath(const FetchRequest& request, CoreError primary_failure,
                                                   Progress& into) const {
  Location other = location();
  other.path = table_.missing_file.other_path;
  Status moved = co_await FetchFile(FormatUrl(other, request), into);
  if (!moved && transport::IsFileNotFound(moved.error())) co_return Fail(std::move(primary_failure));
  co_return moved;
}

// DATASUS splits the production of large states into parts named with a
// trailing letter; the plain name then does not exist.
asio::awaitable<Status> FileSource::FetchLetteredParts(const FetchRequest& request, CoreError primary_failure,
                                                       Progress& into) const {
  const std::string whole = FormatUrl(location(), request);
  for (char part = 'a'; part <= 'z'; ++part) {
    Status fetched_part = co_await FetchFile(PartUrl(whole, part), into);
    if (fetched_part) continue;
    if (!transport::IsFileNotFound(fetched_part.error())) co_return fetched_part;
    break;
  }
  if (into.fetched.downloads.empty()) co_return Fail(std::move(primary_failure));
  co_return Status();
}

asio::awaitable<Status> FileSource::FetchFile(std::string location, Progress& into) const {
  // Parts of one fetch (the lettered files of a split month) number their
  // rows on from the parts before them, so row-number identifiers stay
  // unique across the fetch.
  const std::int64_t first_row = into.rows;
  auto streamed = co_await StreamFile(
      *into.infrastructure.transport, std::move(location),
      [this, &into, first_row] { return MakeDecoder(TableFormat::kDbc, into.request, first_row); },
      into.sink);
  if (!streamed) co_return Fail(std::move(streamed.error()));
  into.rows += streamed->rows;
  into.fetched.downloads.push_back(std::move(streamed->file));
  into.fetched.steps.insert(into.fetched.steps.end(), std::make_move_iterator(streamed->steps.begin()),
                            std::make_move_iterator(streamed->steps.end()));
  co_return Status();
}

}  // namespace zelnora::sources::datasus
