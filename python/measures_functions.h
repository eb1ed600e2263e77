/*
 * Declares the measure entries that module.cc copies by value into its function table.
 */
#pragma once

#include "python_api.h"

namespace zelnora::python {

extern const PyMethodDef kComputeApvp;
extern const PyMethodDef kComputeApvpRate;
extern const PyMethodDef kComputeRoi;

}  // namespace zelnora::python
