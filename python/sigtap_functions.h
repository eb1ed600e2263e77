/*
 * Declares three Python method definitions that other translation units of the module share.
 */
#pragma once

#include "python_api.h"

namespace zelnora::python {

extern const PyMethodDef kIsAmputationProcedure;
extern const PyMethodDef kIsDialysisProcedure;
extern const PyMethodDef kParseSigtapCode;

}  // namespace zelnora::python
