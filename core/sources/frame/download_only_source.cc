/*
 * Gives a download-only source its schema from the table's fields and answers every payload with
 * an empty result, leaving the downloaded bytes unread.
 */
#include "sources/frame/download_only_source.h"

#include "sources/decoding.h"

namespace zelnora::sources {

// Built from `table_.fields` on each call.
std::shared_ptr<arrow::Schema> DownloadOnlySource::schema() const { return SchemaOf(table_.fields); }

Result<DecodedPayload> DownloadOnlySource::decode_payload(std::span<const std::uint8_t> /*payload*/,
                                                          const FetchRequest& /*request*/,
                                                          const Infrastructure& /*infrastructure*/) const {
  // The payload and request are never read, so any download, even a malformed one, yields zero
  // rows.
  return EmptyPayload(schema());
}

}  // namespace zelnora::sources
