/*
 * Declares the method-table entries of classify_cid10 and is_csap.
 */
#pragma once

#include "python_api.h"

namespace zelnora::python {

extern const PyMethodDef kClassifyCid10;
extern const PyMethodDef kIsCsap;

}  // namespace zelnora::python
