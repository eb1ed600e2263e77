/*
 * Declares the method-table entries of the IBGE code functions.
 */
#pragma once

#include "python_api.h"

namespace zelnora::python {

extern const PyMethodDef kCalculateIbgeDv;
extern const PyMethodDef kHarmonizeIbgeCode;

}  // namespace zelnora::python
