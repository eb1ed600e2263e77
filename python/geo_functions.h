/*
 * Declares the method-table entries of the H3 and S2 functions for module registration.
 */
#pragma once

#include "python_api.h"

namespace zelnora::python {

extern const PyMethodDef kLatlngToH3;
extern const PyMethodDef kLatlngToS2;
extern const PyMethodDef kCoordToS2Cell;
extern const PyMethodDef kS2CellToCoord;

}  // namespace zelnora::python
