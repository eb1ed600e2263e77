#include "record_batch_wrapper.h"

#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arrow_capsules.h"
#include "batch_join.h"
#include "callable.h"
#include "errors.h"
#include "heap_types.h"
#include "io/whole_file.h"
#include "native_object.h"

namespace zelnora::python {
namespace {

PyTypeObject* g_type = nullptr;

const arrow::Schema& SchemaOf(PyObject* self) { return *NativeOf<WrappedBatch>(self).batches.front()->schema(); }

// The table as one batch: the only one as it is, or all joined once.
// Null with ValueError when they cannot be joined.
std::shared_ptr<arrow::RecordBatch> JoinedOf(WrappedBatch& wrapped) {
  if (wrapped.batches.size() == 1) return wrapped.batches.front();
  if (!wrapped.joined) wrapped.joined = JoinBatches(wrapped.batches, "Erro ao concatenar lotes: ");
  return wrapped.joined;
}

// Runs `use` on the joined batch; its result, or null with the join's error.
template <typename Use>
ObjectRef WithJoined(PyObject* self, Use&& use) {
  const std::shared_ptr<arrow::RecordBatch> joined = JoinedOf(NativeOf<WrappedBatch>(self));
  if (!joined) return {};
  return use(*joined);
}

ObjectRef None() { return ObjectRef::Borrow(Py_None); }

// `module.function(argument)`; import failures and exceptions propagate.
ObjectRef CallModuleFunction(const char* module, const char* function, PyObject* argument) {
  ObjectRef imported(PyImport_ImportModule(module));
  if (!imported) return {};
  ObjectRef callable(PyObject_GetAttrString(imported.get(), function));
  if (!callable) return {};
  return ObjectRef(PyObject_CallFunctionObjArgs(callable.get(), argument, nullptr));
}

PyObject* NumRows(PyObject* self, void*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) {
    std::int64_t rows = 0;
    for (const auto& batch : NativeOf<WrappedBatch>(receiver).batches) rows += batch->num_rows();
    return rows;
  });
}

PyObject* NumColumns(PyObject* self, void*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return SchemaOf(receiver).num_fields(); });
}

PyObject* ColumnNames(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return SchemaOf(receiver).field_names(); });
}

// Both structures go to separate blocks that the caller owns from here on:
// it releases them through their callbacks and frees the blocks (with the
// C library's free) when done.
PyObject* ToArrowPointers(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) {
    return WithJoined(receiver, [](const arrow::RecordBatch& batch) -> ObjectRef {
    auto* array = static_cast<ArrowArray*>(std::malloc(sizeof(ArrowArray)));
    auto* schema = static_cast<ArrowSchema*>(std::malloc(sizeof(ArrowSchema)));
    if (array == nullptr || schema == nullptr) {
      std::free(array);
      std::free(schema);
      throw std::bad_alloc();
    }
    const arrow::Status exported = arrow::ExportRecordBatch(batch, array, schema);
    if (!exported.ok()) {
      std::free(array);
      std::free(schema);
      RaiseValueError(fmt::format("Falha na conversão FFI: {}", exported.ToString()));
      return {};
    }
    return ObjectRef(ToPython(std::pair(reinterpret_cast<std::uintptr_t>(array),
                                        reinterpret_cast<std::uintptr_t>(schema))));
    });
  });
}

PyObject* ArrowCSchema(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) {
    return SchemaCapsule(SchemaOf(receiver), "Falha ao gerar schema FFI: ");
  });
}

// No cast is ever made: the requested schema is accepted and ignored, and
// the batch's own schema returned.
PyObject* ArrowCArray(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"_requested_schema"}};
  return InvokeMethod<AnyObject>(
      self, g_type, {"RecordBatchWrapper.__arrow_c_array__()", kParameters}, args, kwargs,
      [](PyObject* receiver, AnyObject) {
        return WithJoined(receiver, [](const arrow::RecordBatch& batch) -> ObjectRef {
          constexpr const char* kFailure = "Falha ao gerar array FFI: ";
          ObjectRef schema = SchemaCapsule(*batch.schema(), kFailure);
          if (!schema) return {};
          ObjectRef array = ArrayCapsule(batch, kFailure);
          if (!array) return {};
          return ObjectRef(PyTuple_Pack(2, schema.get(), array.get()));
        });
      });
}

PyObject* ArrowCStream(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"requested_schema"}};
  return InvokeMethod<AnyObject>(self, g_type, {"RecordBatchWrapper.__arrow_c_stream__()", kParameters}, args,
                                 kwargs, [](PyObject* receiver, AnyObject) {
                                   const WrappedBatch& wrapped = NativeOf<WrappedBatch>(receiver);
                                   return StreamCapsule(wrapped.batches.front()->schema(), wrapped.batches,
                                                        "Falha ao gerar stream FFI: ");
                                 });
}

PyObject* DlpackDevice(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject*) { return std::pair(1u, 0u); });
}

constexpr const char* kDlpackUnavailable = "DLPack requer 'pyarrow' ou 'polars' instalado no ambiente Python";

// pyarrow first, then polars. A missing library, or a delegate whose
// result cannot produce a DLPack capsule, passes the turn to the next one;
// an exception raised while the library reads the wrapper propagates.
ObjectRef DelegateDlpack(PyObject* self, PyObject* stream) {
  const struct {
    const char* module;
    const char* converter;
  } delegates[] = {{"pyarrow", "record_batch"}, {"polars", "from_arrow"}};
  for (const auto& delegate : delegates) {
    ObjectRef imported(PyImport_ImportModule(delegate.module));
    if (!imported) {
      PyErr_Clear();
      continue;
    }
    ObjectRef converter(PyObject_GetAttrString(imported.get(), delegate.converter));
    if (!converter) return {};
    ObjectRef converted(PyObject_CallFunctionObjArgs(converter.get(), self, nullptr));
    if (!converted) return {};
    ObjectRef tensor(PyObject_CallMethod(converted.get(), "__dlpack__", "O", stream));
    if (tensor) return tensor;
    PyErr_Clear();
  }
  RaiseValueError(kDlpackUnavailable);
  return {};
}

PyObject* Dlpack(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"stream"}, {"_max_version"}, {"_dl_device"}, {"_copy"}};
  return InvokeMethod<AnyObject, AnyObject, AnyObject, AnyObject>(
      self, g_type, {"RecordBatchWrapper.__dlpack__()", kParameters}, args, kwargs,
      [](PyObject* receiver, AnyObject stream, AnyObject, AnyObject, AnyObject) {
        return DelegateDlpack(receiver, stream.object);
      });
}

PyObject* ToPyarrow(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type,
                       [](PyObject* receiver) { return CallModuleFunction("pyarrow", "record_batch", receiver); });
}

// polars.from_arrow makes a one-column struct Series of any object that
// offers PyCapsules; the DataFrame constructor reads the stream capsule into
// one column per field, still without copying.
PyObject* ToPolars(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type,
                       [](PyObject* receiver) { return CallModuleFunction("polars", "DataFrame", receiver); });
}

PyObject* ExportFairManifest(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"path", true}};
  return InvokeMethod<std::string>(
      self, g_type, {"RecordBatchWrapper.export_fair_manifest()", kParameters}, args, kwargs,
      [](PyObject* receiver, const std::string& path) -> ObjectRef {
        const auto& manifest = NativeOf<WrappedBatch>(receiver).manifest;
        if (!manifest) {
          RaiseValueError("Nenhum manifesto FAIR disponível neste lote");
          return {};
        }
        const auto json = FairManifestToJson(*manifest);
        if (!json) {
          RaiseValueError(fmt::format("Erro ao gerar JSON FAIR: {}", json.error().message()));
          return {};
        }
        // Readers of the path see the old manifest or the new one, never a
        // mix; the parent directory is not created.
        const auto bytes = std::as_bytes(std::span(*json));
        const Status written = ReplaceFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        if (!written) {
          RaiseValueError(fmt::format("Erro ao gravar arquivo FAIR: {}", written.error().message()));
          return {};
        }
        return None();
      });
}

PyMethodDef g_methods[] = {
    {"column_names", &ColumnNames, METH_NOARGS,
     "column_names($self)\n--\n\nNomes de todos os campos/colunas do lote."},
    {"to_arrow_pointers", &ToArrowPointers, METH_NOARGS,
     "to_arrow_pointers($self)\n--\n\n"
     "Retorna os endereços de memória brutos (array_ptr, schema_ptr) para a C Data Interface."},
    {"__arrow_c_schema__", &ArrowCSchema, METH_NOARGS,
     "__arrow_c_schema__($self)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna o schema do lote em um PyCapsule ('arrow_schema')."},
    {"__arrow_c_array__", WithKeywords(&ArrowCArray), METH_VARARGS | METH_KEYWORDS,
     "__arrow_c_array__($self, _requested_schema=None)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna a tupla (schema, array) em PyCapsules para consumo Zero-Copy."},
    {"__arrow_c_stream__", WithKeywords(&ArrowCStream), METH_VARARGS | METH_KEYWORDS,
     "__arrow_c_stream__($self, requested_schema=None)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna um stream ('arrow_array_stream') com os lotes da tabela, em ordem, "
     "para consumo Zero-Copy."},
    {"__dlpack_device__", &DlpackDevice, METH_NOARGS,
     "__dlpack_device__($self)\n--\n\nRetorna o dispositivo DLPack (1 = kDLCPU, 0 = device_id)."},
    {"__dlpack__", WithKeywords(&Dlpack), METH_VARARGS | METH_KEYWORDS,
     "__dlpack__($self, stream=None, _max_version=None, _dl_device=None, _copy=None)\n--\n\n"
     "Implementação do protocolo DLPack para interoperabilidade com PyTorch e tensores sem cópia."},
    {"to_pyarrow", &ToPyarrow, METH_NOARGS,
     "to_pyarrow($self)\n--\n\n"
     "Converte diretamente o RecordBatch para um objeto PyArrow RecordBatch via Arrow PyCapsule."},
    {"to_polars", &ToPolars, METH_NOARGS,
     "to_polars($self)\n--\n\nConverte diretamente o RecordBatch para um DataFrame Polars via Arrow PyCapsule."},
    {"export_fair_manifest", WithKeywords(&ExportFairManifest), METH_VARARGS | METH_KEYWORDS,
     "export_fair_manifest($self, path)\n--\n\n"
     "Exporta o manifesto FAIR W3C PROV-O em formato JSON-LD para o caminho de arquivo fornecido."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_properties[] = {
    {"num_rows", &NumRows, nullptr, "Quantidade de linhas contidas no lote colunar.", nullptr},
    {"num_columns", &NumColumns, nullptr, "Quantidade de colunas contidas no lote colunar.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_doc, const_cast<char*>("Wrapper colunar para RecordBatch com exportação Arrow Zero-Copy "
                                  "(PyCapsule / C Data Interface / DLPack).")},
    {Py_tp_new, reinterpret_cast<void*>(&RefuseConstruction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&DeallocNativeObject<WrappedBatch>)},
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_properties},
    {0, nullptr},
};

PyType_Spec g_spec = {"zelnora.RecordBatchWrapper", sizeof(NativeObject<WrappedBatch>), 0, Py_TPFLAGS_DEFAULT,
                      g_slots};

}  // namespace

bool AddRecordBatchWrapperClass(PyObject* module) {
  g_type = AddHeapType(module, &g_spec);
  return g_type != nullptr && MoveMethodsAfterProperties(g_type, g_methods);
}

ObjectRef NewRecordBatchWrapper(WrappedBatch wrapped) { return NewNativeObject(g_type, std::move(wrapped)); }

bool Converter<WrapperArgument>::Convert(PyObject* object, WrapperArgument* out) {
  if (!PyObject_TypeCheck(object, g_type)) {
    const std::string message =
        fmt::format("'{}' object cannot be converted to 'RecordBatchWrapper'", TypeName(object));
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return false;
  }
  out->batch = JoinedOf(NativeOf<WrappedBatch>(object));
  return out->batch != nullptr;
}

}  // namespace zelnora::python
