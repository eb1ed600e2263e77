/*
 * Declares the method-table entry for read_file so that the module can register it.
 */
#pragma once

#include "python_api.h"

namespace zelnora::python {

extern const PyMethodDef kReadFile;

}  // namespace zelnora::python
