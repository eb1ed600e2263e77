#pragma once

#include <memory>
#include <optional>

#include "converters.h"
#include "engine/fair_manifest.h"
#include "object_ref.h"
#include "python_api.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora::python {

/// The native value of a `RecordBatchWrapper`: one batch and, for fetch
/// results, the fetch's provenance manifest. Immutable.
struct WrappedBatch {
  std::shared_ptr<arrow::RecordBatch> batch;
  std::optional<FairManifest> manifest;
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
