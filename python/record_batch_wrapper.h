#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "converters.h"
#include "engine/fair_manifest.h"
#include "object_ref.h"
#include "python_api.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora::python {

/// The native value of a `RecordBatchWrapper`: the batches of one table, in
/// order, all of one schema (at least one, possibly without rows) and, for
/// fetch results, the fetch's provenance manifest. The batches are held as
/// they were decoded and joined into one only when a single array is asked
/// for (then once, kept for later exports). Immutable but for that.
struct WrappedBatch {
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  std::optional<FairManifest> manifest;
  std::shared_ptr<arrow::RecordBatch> joined = nullptr;
};

/// Creates the class `RecordBatchWrapper` and adds it to `module`.
bool AddRecordBatchWrapperClass(PyObject* module);

/// A new `RecordBatchWrapper` holding `wrapped`; nullptr with an error set.
ObjectRef NewRecordBatchWrapper(WrappedBatch wrapped);

/// A parameter that takes a `RecordBatchWrapper`, or any object exporting
/// Arrow rows (a pyarrow table, a polars frame): the batch it holds.
struct WrapperArgument {
  std::shared_ptr<arrow::RecordBatch> batch;
};

template <>
struct Converter<WrapperArgument> {
  static bool Convert(PyObject* object, WrapperArgument* out);
};

}  // namespace zelnora::python
