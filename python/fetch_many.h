#pragma once

#include "python_api.h"

namespace zelnora::python {

/// `Engine.fetch_many(source_id, jurisdictions, years, months=None,
/// extra_filters=None, parallel=3, output=None, on_missing="error",
/// harmonize_ibge=True, enrich_csap=False, progress=False)`: many files of one source at
/// once, into one result or into a Hive-partitioned Parquet dataset.
PyObject* EngineFetchMany(PyObject* self, PyObject* args, PyObject* kwargs);

/// Its docstring.
extern const char kFetchManyDoc[];

}  // namespace zelnora::python
