/*
 * Takes one DATASUS file through its stages. `DownloadFile` fetches the bytes and records their
 * location, SHA-256, size and completion time. `DecodeDbc` then decompresses the `.dbc`, reads the
 * DBF table and maps it onto canonical columns, adding one step per stage. The first failing
 * stage's error is returned unchanged.
 */
#include "sources/datasus/file_pipeline.h"

#include <arrow/record_batch.h>

#include <chrono>
#include <utility>
#include <vector>

#include "codecs/dbf/reader.h"
#include "base/sha256.h"
#include "sources/row_accessors.h"

namespace zelnora::sources::datasus {

asio::awaitable<Result<DownloadedPayload>> DownloadFile(const transport::PayloadTransport& transport,
                                                        std::string location) {
  auto bytes = co_await transport.download(location);
  if (!bytes) co_return Fail(std::move(bytes.error()));
  // The hash and size are taken before the bytes are moved into the result.
  DownloadedFile file{
      .location = std::move(location),
      .sha256 = Sha256Hex(*bytes),
      .completed_at = std::chrono::system_clock::now(),
      .size_bytes = bytes->size(),
  };
  co_return DownloadedPayload{std::move(*bytes), std::move(file)};
}

Result<DecodedPayload> DecodeDbc(std::span<const std::uint8_t> dbc, const blast::DbcDecompressor& decompressor,
                                 const CanonicalTable& mapping, std::int64_t first_row) {
  DecodedPayload decoded;
  auto dbf = decompressor.Decompress(dbc);
  if (!dbf) return Fail(std::move(dbf.error()));
  decoded.steps.push_back({"dbc_decompress", {{"input_bytes", dbc.size()}, {"output_bytes", dbf->size()}}});

  auto raw = dbf::ReadDbf(*dbf);
  if (!raw) return Fail(std::move(raw.error()));
  // The DBF bytes are no longer needed once decoded.
  std::vector<std::uint8_t>().swap(*dbf);
  decoded.steps.push_back({"dbf_decode", {{"rows", (*raw)->num_rows()}, {"columns", (*raw)->num_columns()}}});

  // `first_row` carries the numbering on from earlier parts of the fetch.
  auto batch = MapToCanonical(DecodedTable(*raw), mapping, first_row);
  if (!batch) return Fail(std::move(batch.error()));
  // The counts are those of the mapped batch, not of the publisher's table.
  decoded.steps.push_back({"canonical_mapping",
                           {{"source_id", mapping.source_id},
                            {"rows", (*batch)->num_rows()},
                            {"columns", (*batch)->num_columns()}}});
  decoded.batches.push_back(std::move(*batch));
  return decoded;
}

}  // namespace zelnora::sources::datasus
