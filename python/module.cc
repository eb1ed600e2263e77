// Initialisation of the `zelnora` extension module.

#include <cstdint>

#include "accessors.h"
#include "csap_functions.h"
#include "engine.h"
#include "errors.h"
#include "fetch_warnings.h"
#include "geo_functions.h"
#include "ibge_functions.h"
#include "measures_functions.h"
#include "ontology_functions.h"
#include "python_api.h"
#include "record_batch_wrapper.h"
#include "sigtap_functions.h"
#include "version.h"

namespace zelnora::python {
namespace {

// The module object is created once per process and handed out again on
// every later import (for instance after `del sys.modules["zelnora"]`).
PyObject* g_module = nullptr;
std::int64_t g_interpreter_id = -1;

PyModuleDef g_module_definition = {
    PyModuleDef_HEAD_INIT,
    "zelnora",
    "Módulo Python do Zelnora.",
    0,  // no per-module state: everything lives in the cached object
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The functions in their registration order, which is also the order of
// the module's attribute dictionary.
PyMethodDef* FunctionTable() {
  static PyMethodDef table[] = {
      kCalculateIbgeDv,
      kHarmonizeIbgeCode,
      kLatlngToH3,
      kLatlngToS2,
      kCoordToS2Cell,
      kS2CellToCoord,
      kComputeApvp,
      kComputeApvpRate,
      kClassifyCid10,
      kIsCsap,
      kMapIcd9ToIcd10,
      kMapIcd10ToIcd9,
      kMapIcd10ToIcd11,
      kMapIcd10ToSnomed,
      kIsAmputationProcedure,
      kIsDialysisProcedure,
      kParseSigtapCode,
      kLookupAtc,
      kMapAtcToRxnorm,
      kComputeRoi,
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

bool PopulateModule(PyObject* module) {
  if (PyModule_AddStringConstant(module, "__version__", kVersion) < 0) return false;
  if (PyModule_AddFunctions(module, FunctionTable()) < 0) return false;
  // The classes follow the functions: Engine, RecordBatchWrapper, the four
  // accessors, the warning classes, then the error classes.
  return AddEngineClass(module) && AddRecordBatchWrapperClass(module) && AddAccessorClasses(module) &&
         AddWarningClasses(module) && AddErrorClasses(module);
}

PyObject* CreateModule() {
  if (!InitInvariantViolationType()) return nullptr;
  PyObject* module = PyModule_Create(&g_module_definition);
  if (module == nullptr) return nullptr;
  if (!PopulateModule(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

}  // namespace
}  // namespace zelnora::python

PyMODINIT_FUNC PyInit_zelnora(void) {
  using namespace zelnora::python;
  const std::int64_t interpreter_id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (interpreter_id == -1) return nullptr;
  if (g_module != nullptr) {
    if (interpreter_id != g_interpreter_id) {
      PyErr_SetString(PyExc_ImportError,
                      "zelnora não suporta sub-interpretadores: o módulo já foi carregado por outro interpretador "
                      "deste processo");
      return nullptr;
    }
    Py_INCREF(g_module);
    return g_module;
  }
  PyObject* module = CreateModule();
  if (module == nullptr) return nullptr;
  g_module = module;
  g_interpreter_id = interpreter_id;
  Py_INCREF(g_module);  // the cache's own reference
  return g_module;
}
