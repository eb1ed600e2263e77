#pragma once

#include <cstdint>
#include <optional>

#include "object_ref.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora::python {

/// The CSAP metrics of `batch` as a new dict with the keys, in order,
/// "total_admissions", "csap_admissions", "csap_proportion", "total_cost",
/// "avoidable_cost", "avoidable_cost_proportion" (a percentage),
/// "avoidable_days" and "csap_rate_per_10k" (None when absent). Null with
/// ValueError when the batch has rows but no diagnosis column.
ObjectRef EvaluateCsapAsDict(const arrow::RecordBatch& batch, std::optional<std::uint64_t> reference_population);

}  // namespace zelnora::python
