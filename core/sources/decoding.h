#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sources/data_source.h"

namespace arrow {
class Schema;
}

// What a source makes of a payload: the provenance steps it records while
// decoding, and the result of a payload that holds no data.
namespace zelnora::sources {

/// One batch of `schema` without rows, and no step: nothing was decoded.
/// Fails only when the column library cannot allocate (`Transform`).
Result<DecodedPayload> EmptyPayload(std::shared_ptr<arrow::Schema> schema);

/// A table decoded from a payload by `op` ("dbf_decode", "parquet_decode").
ProcessingStep TableDecodeStep(std::string op, std::int64_t rows, std::int64_t columns);

/// What `decoder` makes of a whole `payload`, given at once.
Result<DecodedPayload> DecodeWhole(PayloadDecoder& decoder, std::span<const std::uint8_t> payload);

/// The publisher's table mapped onto the canonical columns of `source_id`.
ProcessingStep MappingStep(std::string_view source_id, std::int64_t rows, std::int64_t columns);

}  // namespace zelnora::sources
