#pragma once

#include "fetch_calls.h"
#include "engine_state.h"
#include "object_ref.h"
#include "python_api.h"

namespace zelnora::python {

/// Creates the class `RecordBatchStream` and adds it to `module`.
bool AddRecordBatchStreamClass(PyObject* module);

/// Starts one fetch whose batches are read as they are decoded, and returns
/// the new `RecordBatchStream` that reads them; nullptr with an error set.
ObjectRef StartStreamingFetch(const EngineState& engine, FetchRequest request, const FetchSwitches& switches);

}  // namespace zelnora::python
