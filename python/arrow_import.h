#pragma once

#include <memory>

#include "python_api.h"

namespace arrow {
class RecordBatch;
}

namespace zelnora::python {

/// The rows `object` exports through the Arrow PyCapsule protocol, as one
/// batch: its stream (`__arrow_c_stream__`: a pyarrow table, a polars frame)
/// joined in order, or its struct array (`__arrow_c_array__`). Text columns
/// in the large or view layouts become plain UTF-8 columns, the layout the
/// engine's functions read. Null with TypeError when the object exports
/// neither, or ValueError when what it exports cannot be read.
std::shared_ptr<arrow::RecordBatch> ImportArrowRows(PyObject* object);

}  // namespace zelnora::python
