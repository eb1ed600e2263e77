/*
 * Defines the Python class RecordBatchWrapper, which owns an Arrow record batch and, for fetch
 * results, a FAIR manifest, and hands the batch to other libraries without copying it. Instances
 * are made by NewRecordBatchWrapper, which allocates through PyType_GenericAlloc; most methods
 * reach the batch through BatchOf on the receiver. Export goes three ways: raw C Data Interface
 * pointers, Arrow PyCapsules, and DLPack through pyarrow. to_pyarrow, to_polars, to_pandas and
 * schema pass the wrapper itself to those libraries, which read it back through the capsule
 * methods. AddRecordBatchWrapperClass must run before any wrapper is created or converted, since
 * both steps use g_type.
 */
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
#include "arrow_import.h"
#include "callable.h"
#include "errors.h"
#include "heap_types.h"
#include "io/whole_file.h"
#include "native_object.h"

namespace zelnora::python {
namespace {

// The heap type set by AddRecordBatchWrapperClass, null until then; it is passed to each Invoke
// call and used by Converter's type check.
PyTypeObject* g_type = nullptr;

// Reinterprets the receiver without any type check, so it must be given instances of g_type only;
// it dereferences the shared_ptr, which is assumed non-null.
const arrow::RecordBatch& BatchOf(PyObject* self) { return *NativeOf<WrappedBatch>(self).batch; }

// Borrow increments the count, so the returned ObjectRef owns a real reference to None that can be
// handed back to Python.
ObjectRef None() { return ObjectRef::Borrow(Py_None); }

// `module.function(argument)`; import failures and exceptions propagate.
ObjectRef CallModuleFunction(const char* module, const char* function, PyObject* argument) {
  // The module is imported on each call; after the first import, Python serves it from
  // sys.modules.
  ObjectRef imported(PyImport_ImportModule(module));
  if (!imported) return {};
  ObjectRef callable(PyObject_GetAttrString(imported.get(), function));
  if (!callable) return {};
  return ObjectRef(PyObject_CallFunctionObjArgs(callable.get(), argument, nullptr));
}

PyObject* NumRows(PyObject* self, void*) {
  // num_rows is int64_t, so the signed ToPython overload turns it into a Python int.
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return BatchOf(receiver).num_rows(); });
}

PyObject* NumColumns(PyObject* self, void*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return BatchOf(receiver).num_columns(); });
}

PyObject* ColumnNames(PyObject* self, PyObject*) {
  // field_names gives a vector of strings, which becomes a Python list of str decoded as UTF-8
  // with replacement.
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return BatchOf(receiver).schema()->field_names(); });
}

// Both structures go to separate blocks that the caller owns from here on:
// it releases them through their callbacks and frees the blocks (with the
// C library's free) when done.
PyObject* ToArrowPointers(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) -> ObjectRef {
    // Each structure gets its own malloc block, so that free is a valid way for the caller to
    // release each one separately.
    auto* array = static_cast<ArrowArray*>(std::malloc(sizeof(ArrowArray)));
    auto* schema = static_cast<ArrowSchema*>(std::malloc(sizeof(ArrowSchema)));
    // free on nullptr does nothing, so freeing both blocks also covers the case where only one
    // allocation failed.
    if (array == nullptr || schema == nullptr) {
      std::free(array);
      std::free(schema);
      throw std::bad_alloc();
    }
    const arrow::Status exported = arrow::ExportRecordBatch(BatchOf(receiver), array, schema);
    if (!exported.ok()) {
      std::free(array);
      std::free(schema);
      // Both blocks are freed before raising, because the caller never receives their addresses on
      // this path.
      RaiseValueError(fmt::format("Falha na conversão FFI: {}", exported.ToString()));
      return {};
    }
    // The addresses become unsigned integers; ToPython's pair overload makes them the tuple
    // (array_ptr, schema_ptr), each an int through the unsigned overload.
    return ObjectRef(ToPython(std::pair(reinterpret_cast<std::uintptr_t>(array),
                                        reinterpret_cast<std::uintptr_t>(schema))));
  });
}

PyObject* ArrowCSchema(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) {
    return SchemaCapsule(BatchOf(receiver), "Falha ao gerar schema FFI: ");
  });
}

// No cast is ever made: the requested schema is accepted and ignored, and
// the batch's own schema returned.
PyObject* ArrowCArray(PyObject* self, PyObject* args, PyObject* kwargs) {
  // The lambda receives the AnyObject for this parameter and drops it.
  static constexpr Parameter kParameters[] = {{"_requested_schema"}};
  return InvokeMethod<AnyObject>(
      self, g_type, {"RecordBatchWrapper.__arrow_c_array__()", kParameters}, args, kwargs,
      [](PyObject* receiver, AnyObject) -> ObjectRef {
        constexpr const char* kFailure = "Falha ao gerar array FFI: ";
        // The schema capsule is made first. If either capsule fails, any capsule already made is
        // released by its ObjectRef, and the error from that step is returned.
        ObjectRef schema = SchemaCapsule(BatchOf(receiver), kFailure);
        if (!schema) return {};
        ObjectRef array = ArrayCapsule(BatchOf(receiver), kFailure);
        if (!array) return {};
        // PyTuple_Pack takes its own references, so once both ObjectRefs release theirs, the tuple
        // is left as the sole owner of the capsules.
        return ObjectRef(PyTuple_Pack(2, schema.get(), array.get()));
      });
}

PyObject* ArrowCStream(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"requested_schema"}};
  return InvokeMethod<AnyObject>(self, g_type, {"RecordBatchWrapper.__arrow_c_stream__()", kParameters}, args,
                                 kwargs, [](PyObject* receiver, AnyObject) {
                                   // Unlike the schema and array capsules, the stream receives the
                                   // shared_ptr itself rather than a reference to the batch.
                                   return StreamCapsule(NativeOf<WrappedBatch>(receiver).batch,
                                                        "Falha ao gerar stream FFI: ");
                                 });
}

PyObject* DlpackDevice(PyObject* self, PyObject*) {
  // The unsigned pair becomes the Python tuple (1, 0) through ToPython's pair and unsigned
  // overloads; no batch data is read.
  return InvokeNullary(self, g_type, [](PyObject*) { return std::pair(1u, 0u); });
}

// DLPack describes one tensor: a single numeric column without nulls,
// which pyarrow exports as such. A table of several columns has no DLPack
// form, and saying so beats the error of whichever library was tried last.
ObjectRef DelegateDlpack(PyObject* self, PyObject* stream) {
  const arrow::RecordBatch& batch = BatchOf(self);
  // The column count is checked before pyarrow is imported, so a wide batch is refused even where
  // pyarrow is absent; for example, a 3-column batch raises a message naming 3 columns.
  if (batch.num_columns() != 1) {
    RaiseValueError(fmt::format(
        "DLPack exporta um único tensor numérico, e este lote tem {} colunas. Exporte uma coluna numérica sem "
        "nulos (por exemplo pyarrow.record_batch(lote).column(\"idade\")) ou use to_pyarrow(), to_polars() ou "
        "to_pandas().",
        batch.num_columns()));
    return {};
  }
  ObjectRef pyarrow(PyImport_ImportModule("pyarrow"));
  if (!pyarrow) {
    // Only an ImportError is turned into the install hint; any other failure while importing
    // pyarrow propagates unchanged.
    if (!PyErr_ExceptionMatches(PyExc_ImportError)) return {};
    PyErr_Clear();
    RaiseValueError("DLPack requer o pacote 'pyarrow', que não está instalado: pip install pyarrow");
    return {};
  }
  // pyarrow.record_batch reads the wrapper through its Arrow capsule methods, and column(0) then
  // takes the single column checked above.
  ObjectRef converted(PyObject_CallMethod(pyarrow.get(), "record_batch", "O", self));
  if (!converted) return {};
  ObjectRef column(PyObject_CallMethod(converted.get(), "column", "i", 0));
  if (!column) return {};
  ObjectRef export_tensor(PyObject_GetAttrString(column.get(), "__dlpack__"));
  ObjectRef no_arguments(PyTuple_New(0));
  ObjectRef keywords(PyDict_New());
  // A failed allocation, a missing __dlpack__ attribute or a failed insert of stream returns null
  // with Python's error still set.
  if (!export_tensor || !no_arguments || !keywords || PyDict_SetItemString(keywords.get(), "stream", stream) != 0) {
    return {};
  }
  // stream is forwarded as a keyword exactly as given, None included; whether the column qualifies
  // as a tensor is decided by pyarrow.
  return ObjectRef(PyObject_Call(export_tensor.get(), no_arguments.get(), keywords.get()));
}

PyObject* Dlpack(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Four parameters are accepted, but only stream is forwarded; the lambda drops the other three
  // AnyObjects.
  static constexpr Parameter kParameters[] = {{"stream"}, {"_max_version"}, {"_dl_device"}, {"_copy"}};
  return InvokeMethod<AnyObject, AnyObject, AnyObject, AnyObject>(
      self, g_type, {"RecordBatchWrapper.__dlpack__()", kParameters}, args, kwargs,
      [](PyObject* receiver, AnyObject stream, AnyObject, AnyObject, AnyObject) {
        return DelegateDlpack(receiver, stream.object);
      });
}

// pandas' own nullable types for integers and booleans: through NumPy an
// integer column with nulls becomes float64, which cannot hold every uint64
// (H3 cell ids) exactly, and a missing flag would become NaN.
ObjectRef NullableTypesMapper(PyObject* pyarrow, PyObject* pandas) {
  // Each pair names a pyarrow factory and a pandas dtype class, both called with no arguments; for
  // example, pyarrow.uint64() maps to pandas.UInt64Dtype().
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {"int8", "Int8Dtype"},   {"int16", "Int16Dtype"},   {"int32", "Int32Dtype"},   {"int64", "Int64Dtype"},
      {"uint8", "UInt8Dtype"}, {"uint16", "UInt16Dtype"}, {"uint32", "UInt32Dtype"}, {"uint64", "UInt64Dtype"},
      {"bool_", "BooleanDtype"},
  };
  ObjectRef mapping(PyDict_New());
  if (!mapping) return {};
  for (const auto& [arrow_type, pandas_type] : kTypes) {
    // Any failed factory call abandons the whole mapping, and the partly filled dict is released
    // with its ObjectRef.
    ObjectRef key(PyObject_CallMethod(pyarrow, arrow_type, nullptr));
    if (!key) return {};
    ObjectRef value(PyObject_CallMethod(pandas, pandas_type, nullptr));
    if (!value || PyDict_SetItem(mapping.get(), key.get(), value.get()) != 0) return {};
  }
  // Returns the dict's bound get method as the types_mapper. A mapped type yields its pandas
  // dtype, and any other type yields None, which makes pyarrow fall back to its default
  // conversion.
  return ObjectRef(PyObject_GetAttrString(mapping.get(), "get"));
}

PyObject* ToPandas(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) -> ObjectRef {
    ObjectRef pyarrow(PyImport_ImportModule("pyarrow"));
    if (!pyarrow) return {};
    // pandas is imported before any conversion, so its absence raises ImportError before a pyarrow
    // batch is built.
    ObjectRef pandas(PyImport_ImportModule("pandas"));
    if (!pandas) return {};
    // The wrapper reaches pyarrow through its capsule methods, so the data are imported without a
    // copy.
    ObjectRef batch(PyObject_CallMethod(pyarrow.get(), "record_batch", "O", receiver));
    if (!batch) return {};
    ObjectRef mapper = NullableTypesMapper(pyarrow.get(), pandas.get());
    if (!mapper) return {};
    ObjectRef to_pandas(PyObject_GetAttrString(batch.get(), "to_pandas"));
    if (!to_pandas) return {};
    ObjectRef no_arguments(PyTuple_New(0));
    ObjectRef keywords(PyDict_New());
    // to_pandas is called with the types_mapper keyword alone, so every other option keeps
    // pyarrow's default.
    if (!no_arguments || !keywords || PyDict_SetItemString(keywords.get(), "types_mapper", mapper.get()) != 0) {
      return {};
    }
    return ObjectRef(PyObject_Call(to_pandas.get(), no_arguments.get(), keywords.get()));
  });
}

PyObject* Schema(PyObject* self, void*) {
  // Each read of the property imports pyarrow and builds a new pyarrow.Schema from the wrapper's
  // capsule methods; an ImportError propagates unchanged.
  return InvokeNullary(self, g_type,
                       [](PyObject* receiver) { return CallModuleFunction("pyarrow", "schema", receiver); });
}

PyObject* ToPyarrow(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type,
                       [](PyObject* receiver) { return CallModuleFunction("pyarrow", "record_batch", receiver); });
}

// polars.from_arrow makes a one-column struct Series of any object that
// offers PyCapsules; the DataFrame constructor reads the stream capsule into
// one column per field, still without copying.
PyObject* ToPolars(PyObject* self, PyObject*) {
  // A missing polars propagates as ImportError, unlike __dlpack__, which turns a missing pyarrow
  // into a ValueError with an install hint.
  return InvokeNullary(self, g_type,
                       [](PyObject* receiver) { return CallModuleFunction("polars", "DataFrame", receiver); });
}

PyObject* ExportFairManifest(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"path", true}};
  return InvokeMethod<std::string>(
      self, g_type, {"RecordBatchWrapper.export_fair_manifest()", kParameters}, args, kwargs,
      [](PyObject* receiver, const std::string& path) -> ObjectRef {
        // A reference to the optional manifest; a batch made without one raises instead of writing
        // a file.
        const auto& manifest = NativeOf<WrappedBatch>(receiver).manifest;
        if (!manifest) {
          RaiseValueError("Nenhum manifesto FAIR disponível neste lote");
          return {};
        }
        // Serialisation can fail, and its error message is carried into the raised text.
        const auto json = FairManifestToJson(*manifest);
        if (!json) {
          RaiseValueError(fmt::format("Erro ao gerar JSON FAIR: {}", json.error().message()));
          return {};
        }
        // Readers of the path see the old manifest or the new one, never a
        // mix; the parent directory is not created.
        const auto bytes = std::as_bytes(std::span(*json));
        // The JSON text is viewed as unsigned bytes without a copy, and the span length equals the
        // string's byte count.
        const Status written = ReplaceFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        if (!written) {
          RaiseValueError(fmt::format("Erro ao gravar arquivo FAIR: {}", written.error().message()));
          return {};
        }
        // Success returns None, as a new reference from None().
        return None();
      });
}

// A method table ended by a null sentinel. METH_NOARGS entries receive (self, nullptr), which is
// why their second parameter is unnamed.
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
     "Protocolo Arrow PyCapsule: Retorna a tupla (schema, array) em PyCapsules para consumo Zero-Copy.\n\n"
     "Parâmetros:\n"
     "  _requested_schema: esquema pedido pelo consumidor; aceito e ignorado (nenhuma conversão é feita)."},
    {"__arrow_c_stream__", WithKeywords(&ArrowCStream), METH_VARARGS | METH_KEYWORDS,
     "__arrow_c_stream__($self, requested_schema=None)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna um stream ('arrow_array_stream') cujo único item é o lote, "
     "para consumo Zero-Copy.\n\n"
     "Parâmetros:\n"
     "  requested_schema: esquema pedido pelo consumidor; aceito e ignorado (nenhuma conversão é feita)."},
    {"__dlpack_device__", &DlpackDevice, METH_NOARGS,
     "__dlpack_device__($self)\n--\n\nRetorna o dispositivo DLPack (1 = kDLCPU, 0 = device_id)."},
    {"__dlpack__", WithKeywords(&Dlpack), METH_VARARGS | METH_KEYWORDS,
     "__dlpack__($self, stream=None, _max_version=None, _dl_device=None, _copy=None)\n--\n\n"
     "Protocolo DLPack: exporta, sem cópia e por meio do pyarrow, o lote de uma única coluna numérica sem nulos "
     "como tensor (numpy.from_dlpack, torch.from_dlpack). Um lote de várias colunas é recusado com ZelnoraError.\n\n"
     "Parâmetros:\n"
     "  stream: fluxo do dispositivo do consumidor; None para a CPU.\n"
     "  _max_version, _dl_device, _copy: aceitos pelo protocolo e ignorados (o tensor fica na CPU, sem cópia)."},
    {"to_pyarrow", &ToPyarrow, METH_NOARGS,
     "to_pyarrow($self)\n--\n\n"
     "Converte diretamente o RecordBatch para um objeto PyArrow RecordBatch via Arrow PyCapsule."},
    {"to_polars", &ToPolars, METH_NOARGS,
     "to_polars($self)\n--\n\nConverte diretamente o RecordBatch para um DataFrame Polars via Arrow PyCapsule."},
    {"to_pandas", &ToPandas, METH_NOARGS,
     "to_pandas($self)\n--\n\n"
     "Converte o lote em um pandas.DataFrame por meio do pyarrow. Inteiros e lógicos usam os tipos anuláveis do "
     "pandas (Int64, UInt64, boolean...), de modo que valores ausentes continuam ausentes e identificadores de "
     "célula H3 (uint64) continuam exatos."},
    {"export_fair_manifest", WithKeywords(&ExportFairManifest), METH_VARARGS | METH_KEYWORDS,
     "export_fair_manifest($self, path)\n--\n\n"
     "Exporta o manifesto de proveniência FAIR (W3C PROV-O, JSON-LD) da busca.\n\n"
     "Parâmetros:\n"
     "  path: caminho do arquivo a gravar (str); a pasta deve existir. Um arquivo existente é substituído por "
     "inteiro."},
    {nullptr, nullptr, 0, nullptr},
};

// These properties have getters only: the null setters make CPython raise AttributeError on
// assignment.
PyGetSetDef g_properties[] = {
    {"num_rows", &NumRows, nullptr, "Quantidade de linhas contidas no lote colunar.", nullptr},
    {"num_columns", &NumColumns, nullptr, "Quantidade de colunas contidas no lote colunar.", nullptr},
    {"schema", &Schema, nullptr, "O esquema do lote (nomes, tipos e nulidade das colunas), um pyarrow.Schema.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Dealloc deletes the WrappedBatch, dropping the batch reference and the manifest. tp_new is
// RefuseConstruction, and wrappers are made by NewRecordBatchWrapper instead.
PyType_Slot g_slots[] = {
    {Py_tp_doc, const_cast<char*>("Wrapper colunar para RecordBatch com exportação Arrow Zero-Copy "
                                  "(PyCapsule / C Data Interface / DLPack).")},
    {Py_tp_new, reinterpret_cast<void*>(&RefuseConstruction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&DeallocNativeObject<WrappedBatch>)},
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_properties},
    {0, nullptr},
};

// basicsize is the object header plus one pointer to the WrappedBatch. With Py_TPFLAGS_DEFAULT
// alone, the class cannot be subclassed and is not tracked by the garbage collector.
PyType_Spec g_spec = {"zelnora.RecordBatchWrapper", sizeof(NativeObject<WrappedBatch>), 0, Py_TPFLAGS_DEFAULT,
                      g_slots};

}  // namespace

bool AddRecordBatchWrapperClass(PyObject* module) {
  // This must run before NewRecordBatchWrapper or Converter, since both use g_type.
  g_type = AddHeapType(module, &g_spec);
  return g_type != nullptr && MoveMethodsAfterProperties(g_type, g_methods);
}

// Allocates through PyType_GenericAlloc and moves the batch and manifest into a new heap
// WrappedBatch; if allocation fails, it returns a null ObjectRef with Python's error set.
ObjectRef NewRecordBatchWrapper(WrappedBatch wrapped) { return NewNativeObject(g_type, std::move(wrapped)); }

bool Converter<WrapperArgument>::Convert(PyObject* object, WrapperArgument* out) {
  // A wrapper argument yields a second shared_ptr to its batch, so the batch is shared, not
  // copied.
  if (PyObject_TypeCheck(object, g_type)) {
    out->batch = NativeOf<WrappedBatch>(object).batch;
    return true;
  }
  // Any other object goes to ImportArrowRows, and a null result makes the conversion fail.
  out->batch = ImportArrowRows(object);
  return out->batch != nullptr;
}

}  // namespace zelnora::python
