// A test-only extension module that makes RecordBatchWrapper objects from
// any Arrow data Python holds, so that the wrapper's export paths are
// tested without a fetch. It compiles the module's own wrapper and batch
// joining code, so the class it registers behaves exactly as the one in
// `zelnora`. It is never installed.

#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessors.h"
#include "batch_join.h"
#include "callable.h"
#include "csap_evaluation.h"
#include "engine/fair_manifest.h"
#include "record_batch_wrapper.h"

namespace zelnora::python {
namespace {

// Any Arrow record batch, read through its `__arrow_c_array__` capsules.
struct ArrowBatch {
  std::shared_ptr<arrow::RecordBatch> batch;
};

}  // namespace

template <>
struct Converter<ArrowBatch> {
  static bool Convert(PyObject* object, ArrowBatch* out) {
    ObjectRef capsules(PyObject_CallMethod(object, "__arrow_c_array__", nullptr));
    if (!capsules) return false;
    PyObject* schema_capsule = nullptr;
    PyObject* array_capsule = nullptr;
    if (!PyArg_ParseTuple(capsules.get(), "OO", &schema_capsule, &array_capsule)) return false;
    auto* schema = static_cast<ArrowSchema*>(PyCapsule_GetPointer(schema_capsule, "arrow_schema"));
    auto* array = static_cast<ArrowArray*>(PyCapsule_GetPointer(array_capsule, "arrow_array"));
    if (schema == nullptr || array == nullptr) return false;
    auto imported = arrow::ImportRecordBatch(array, schema);
    if (!imported.ok()) {
      PyErr_SetString(PyExc_TypeError, imported.status().ToString().c_str());
      return false;
    }
    out->batch = std::move(*imported);
    return true;
  }
};

namespace {

// A wrapper of `data`, with a manifest for `manifest_uri` when one is given.
PyObject* Wrap(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"data", true}, {"manifest_uri"}};
  return Invoke<ArrowBatch, std::optional<std::string>>(
      {"wrap()", kParameters}, args, kwargs, [](ArrowBatch data, std::optional<std::string> uri) -> ObjectRef {
        std::optional<FairManifest> manifest;
        if (uri) {
          ProvenanceSource source;
          source.uri = *uri;
          source.sha256_raw_payload = std::string(64, '0');
          auto made = MakeFairManifest({source}, {});
          if (!made) {
            RaiseCoreError(made.error());
            return {};
          }
          manifest = std::move(*made);
        }
        return NewRecordBatchWrapper(WrappedBatch{{std::move(data.batch)}, std::move(manifest)});
      });
}

// The years of a multi-year admissions fetch, joined as the engine joins them.
PyObject* JoinSihYears(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"batches", true}};
  return Invoke<std::vector<ArrowBatch>>({"join_sih_years()", kParameters}, args, kwargs,
                                         [](const std::vector<ArrowBatch>& years) -> ObjectRef {
                                           std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
                                           for (const ArrowBatch& year : years) batches.push_back(year.batch);
                                           auto joined = JoinBatches(batches, kSihConcatenationFailure);
                                           if (!joined) return {};
                                           return NewRecordBatchWrapper(WrappedBatch{{std::move(joined)}, {}});
                                         });
}

// The CSAP metrics of a wrapper's batch, as Engine.evaluate_csap gives them.
PyObject* EvaluateCsap(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"wrapper", true}, {"reference_population"}};
  return Invoke<WrapperArgument, std::optional<std::uint64_t>>(
      {"evaluate_csap()", kParameters}, args, kwargs,
      [](const WrapperArgument& wrapper, std::optional<std::uint64_t> reference_population) {
        return EvaluateCsapAsDict(*wrapper.batch, reference_population);
      });
}

PyMethodDef g_functions[] = {
    {"wrap", WithKeywords(&Wrap), METH_VARARGS | METH_KEYWORDS, "wrap(data, manifest_uri=None)\n--\n\n"},
    {"evaluate_csap", WithKeywords(&EvaluateCsap), METH_VARARGS | METH_KEYWORDS,
     "evaluate_csap(wrapper, reference_population=None)\n--\n\n"},
    {"join_sih_years", WithKeywords(&JoinSihYears), METH_VARARGS | METH_KEYWORDS, "join_sih_years(batches)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_definition = {
    PyModuleDef_HEAD_INIT, "zelnora_wrapper_probe", nullptr, 0, g_functions, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace zelnora::python

PyMODINIT_FUNC PyInit_zelnora_wrapper_probe(void) {
  using namespace zelnora::python;
  if (!InitInvariantViolationType()) return nullptr;
  PyObject* module = PyModule_Create(&g_definition);
  if (module == nullptr) return nullptr;
  if (!AddRecordBatchWrapperClass(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
