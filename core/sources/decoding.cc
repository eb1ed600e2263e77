/*
 * Gives a source its decoded result and provenance steps. It builds a single empty batch, decodes
 * a whole payload, and makes the step records for decoding and mapping.
 */
#include "sources/decoding.h"

#include <arrow/record_batch.h>

#include <utility>

namespace zelnora::sources {

Result<DecodedPayload> EmptyPayload(std::shared_ptr<arrow::Schema> schema) {
  auto batch = arrow::RecordBatch::MakeEmpty(std::move(schema));
  if (!batch.ok()) return Fail(CoreError::Transform(batch.status().message()));
  return DecodedPayload{{*std::move(batch)}, {}};
}

Result<DecodedPayload> DecodeWhole(PayloadDecoder& decoder, std::span<const std::uint8_t> payload) {
  // Feed must come before Finish. The error of the first call that fails is returned, and the
  // later steps are skipped.
  if (Status fed = decoder.Feed(payload); !fed) return Fail(std::move(fed.error()));
  if (Status finished = decoder.Finish(); !finished) return Fail(std::move(finished.error()));
  // The batches are taken before the steps are read.
  return DecodedPayload{decoder.TakeBatches(), decoder.steps()};
}

ProcessingStep TableDecodeStep(std::string op, std::int64_t rows, std::int64_t columns) {
  return {std::move(op), {{"rows", rows}, {"columns", columns}}};
}

ProcessingStep MappingStep(std::string_view source_id, std::int64_t rows, std::int64_t columns) {
  return {"canonical_mapping", {{"source_id", source_id}, {"rows", rows}, {"columns", columns}}};
}

}  // namespace zelnora::sources
