#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "sources/data_source.h"
#include "sources/mapping/canonical_table.h"

namespace zelnora::sources::datasus {

/// Decompresses a `.dbc` file, decodes its DBF table and maps it onto
/// `mapping`: one canonical batch and the three steps taken, the mapping
/// step naming `source_id`. `first_row` is the number of rows the fetch
/// holds before this file's. Errors of each stage pass unchanged.
Result<DecodedPayload> DecodeDbc(std::span<const std::uint8_t> dbc, std::string_view source_id,
                                 const CanonicalTable& mapping, std::int64_t first_row = 0);

}  // namespace zelnora::sources::datasus
