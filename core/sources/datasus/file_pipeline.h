#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <span>
#include <string>

#include "codecs/blast/dbc_decompressor.h"
#include "base/error.h"
#include "io/transport/payload_transport.h"
#include "sources/data_source.h"
#include "sources/datasus/canonical_table.h"

// The stages a DATASUS file goes through, each with a narrow interface so
// that they can run apart: download (with its provenance), decompression of
// the `.dbc` container, DBF decoding and the canonical mapping.
namespace zelnora::sources::datasus {

struct DownloadedPayload {
  transport::Payload bytes;
  DownloadedFile file;
};

/// The bytes at `location` with where they came from, their SHA-256 and the
/// time the download completed. Transport errors pass unchanged.
asio::awaitable<Result<DownloadedPayload>> DownloadFile(const transport::PayloadTransport& transport,
                                                        std::string location);

/// Decompresses a `.dbc` file, decodes its DBF table and maps it onto
/// `mapping`: one canonical batch and the three steps taken. `first_row` is
/// the number of rows the fetch holds before this file's. Errors of each
/// stage pass unchanged.
Result<DecodedPayload> DecodeDbc(std::span<const std::uint8_t> dbc, const blast::DbcDecompressor& decompressor,
                                 const CanonicalTable& mapping, std::int64_t first_row = 0);

}  // namespace zelnora::sources::datasus
