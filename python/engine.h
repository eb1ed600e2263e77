#pragma once

#include "python_api.h"

namespace zelnora::python {

/// Creates the class `Engine` and adds it to `module`.
bool AddEngineClass(PyObject* module);

/// The class `Engine`, once added.
PyTypeObject* EngineType();

}  // namespace zelnora::python
