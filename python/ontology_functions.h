/*
 * Declares the six terminology entries defined in ontology_functions.cc, which module.cc's
 * function table copies by value.
 */
#pragma once

#include "python_api.h"

namespace zelnora::python {

extern const PyMethodDef kMapIcd9ToIcd10;
extern const PyMethodDef kMapIcd10ToIcd9;
extern const PyMethodDef kMapIcd10ToIcd11;
extern const PyMethodDef kMapIcd10ToSnomed;
extern const PyMethodDef kLookupAtc;
extern const PyMethodDef kMapAtcToRxnorm;

}  // namespace zelnora::python
