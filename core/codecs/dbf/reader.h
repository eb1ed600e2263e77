#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora::dbf {

/// Decodes the bytes of a whole DBF file into one record batch: one nullable
/// column per field, typed by the field's kind, one row per live (not
/// deleted) record of those the header declares. Values that do not parse
/// become nulls. Fails with a `Decoding` error when the header is unusable,
/// when the input holds fewer whole records than the header declares, or
/// when the batch cannot be built.
Result<std::shared_ptr<arrow::RecordBatch>> ReadDbf(std::span<const std::uint8_t> bytes);

}  // namespace zelnora::dbf
