/*
 * Builds the module's exception hierarchy and raises its errors. A table pairs each error kind
 * with a class derived from ZelnoraError, itself a ValueError. AddExceptionClasses creates those
 * classes into process-wide globals and adds them to the module. The raise helpers read the
 * globals and fall back to ValueError or SystemError when the classes were never made. Each helper
 * goes through RaiseUnchained, so the Python exception shows neither cause nor context.
 */
#include "errors.h"

#include <iterator>
#include <string>

namespace zelnora::python {
namespace {

// Both stay null until their classes are created; g_zelnora_error must be set before any kind
// class, since it is their base.
PyObject* g_invariant_violation = nullptr;
PyObject* g_zelnora_error = nullptr;
// One class per error kind, indexed by the kind's code.
PyObject* g_kind_errors[10] = {};

// Ties the array size to the last kind, so a kind added after kDegraded without growing the array
// fails to compile.
static_assert(static_cast<std::size_t>(ErrorKind::kDegraded) + 1 == std::size(g_kind_errors));

// Returns the slot's address rather than its value, so the class table can name a slot before its
// class exists and creation fills it in.
PyObject** KindError(ErrorKind kind) { return &g_kind_errors[static_cast<std::size_t>(kind)]; }

// ZelnoraError heads the table because AddExceptionClasses dereferences `entry.base` at creation
// time, and every other entry's base is its slot.
const ExceptionClass kErrorClasses[] = {
    {"zelnora.ZelnoraError",
     "Erro do Zelnora: a operação não entregou resultado. É um ValueError; a subclasse diz o tipo de falha.",
     &PyExc_ValueError, &g_zelnora_error},
    {"zelnora.NotFoundError",
     "O recurso pedido não existe: fonte não registrada, ou arquivo que nenhum servidor tem (confira UF, ano, mês e "
     "filtros).",
     &g_zelnora_error, KindError(ErrorKind::kNotFound)},
    {"zelnora.IoError", "Falha de entrada e saída (arquivo ou sistema operacional); a mensagem nomeia o caminho.",
     &g_zelnora_error, KindError(ErrorKind::kIo)},
    {"zelnora.DecompressionError", "O arquivo .dbc baixado está corrompido e não pôde ser descomprimido.",
     &g_zelnora_error, KindError(ErrorKind::kDecompression)},
    {"zelnora.DecodingError", "A tabela baixada (DBF ou Parquet) está corrompida ou não pôde ser lida.",
     &g_zelnora_error, KindError(ErrorKind::kDecoding)},
    {"zelnora.TransportError", "Falha de rede ou do servidor FTP ao baixar um arquivo.", &g_zelnora_error,
     KindError(ErrorKind::kTransport)},
    {"zelnora.CacheError", "Falha do cache local de snapshots.", &g_zelnora_error, KindError(ErrorKind::kCache)},
    {"zelnora.ValidationError",
     "Argumento inválido, recusado antes de qualquer acesso à rede ou ao disco; a mensagem diz o que é aceito.",
     &g_zelnora_error, KindError(ErrorKind::kValidation)},
    {"zelnora.SchemaMismatchError", "Os dados não têm as colunas ou os tipos esperados.", &g_zelnora_error,
     KindError(ErrorKind::kSchemaMismatch)},
    {"zelnora.TransformError", "Falha de uma transformação analítica dos dados.", &g_zelnora_error,
     KindError(ErrorKind::kTransform)},
    {"zelnora.SourceUnavailableError",
     "Nenhum servidor entregou os dados e nenhuma cópia local os substituiu; tente mais tarde.", &g_zelnora_error,
     KindError(ErrorKind::kDegraded)},
};

// Engine texts are UTF-8, but a message may quote bytes of a malformed
// file; such bytes are replaced rather than turning the error into a
// second, unrelated UnicodeDecodeError.
PyObject* DecodeMessage(std::string_view message) {
  return PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
}

// Raises `type(message)` detached from whatever exception was being
// handled when the call started, so that Python shows neither a cause nor
// a context.
void RaiseUnchained(PyObject* type, std::string_view message) {
  PyObject* text = DecodeMessage(message);
  // When decoding or the constructor call fails, the error that step set becomes the raised
  // exception.
  if (text == nullptr) return;
  PyObject* exception = PyObject_CallFunctionObjArgs(type, text, nullptr);
  Py_DECREF(text);
  if (exception == nullptr) return;
  // These clear links carried by the new object itself; the fetch below then clears the context
  // that raising adds.
  PyException_SetContext(exception, nullptr);
  PyException_SetCause(exception, nullptr);
  PyErr_SetObject(type, exception);
  // PyErr_SetObject links the exception being handled, if any, as context.
  PyObject* raised_type;
  PyObject* raised_value;
  PyObject* raised_traceback;
  PyErr_Fetch(&raised_type, &raised_value, &raised_traceback);
  if (raised_value != nullptr) PyException_SetContext(raised_value, nullptr);
  PyErr_Restore(raised_type, raised_value, raised_traceback);
  Py_DECREF(exception);
}

}  // namespace

bool AddExceptionClasses(PyObject* module, std::span<const ExceptionClass> classes) {
  for (const ExceptionClass& entry : classes) {
    // A class made by an earlier call is reused, so initialising the module again creates no new
    // classes.
    if (*entry.type == nullptr) {
      *entry.type = PyErr_NewExceptionWithDoc(entry.name, entry.doc, *entry.base, nullptr);
      if (*entry.type == nullptr) return false;
    }
    // Skips the qualified prefix: sizeof counts the terminating NUL, so 9 - 1 = 8 characters, and
    // "zelnora.IoError" becomes "IoError".
    const char* plain_name = entry.name + sizeof("zelnora.") - 1;
    // PyModule_AddObjectRef does not steal the reference, so the global keeps its own reference
    // for the life of the process.
    if (PyModule_AddObjectRef(module, plain_name, *entry.type) < 0) return false;
  }
  return true;
}

bool AddErrorClasses(PyObject* module) { return AddExceptionClasses(module, kErrorClasses); }

// Before the module has made its classes (the test probe never does),
// errors are plain ValueErrors.
void RaiseCoreError(const CoreError& error) {
  PyObject* type = *KindError(error.kind());
  RaiseUnchained(type != nullptr ? type : PyExc_ValueError, error.Display());
}

void RaiseValueError(std::string_view message) {
  RaiseUnchained(g_zelnora_error != nullptr ? g_zelnora_error : PyExc_ValueError, message);
}

// Goes through CoreError so that the message gets the validation kind's display prefix and is
// raised as ValidationError.
void RaiseValidationError(std::string_view message) { RaiseCoreError(CoreError::Validation(std::string(message))); }

bool InitInvariantViolationType() {
  // A second call keeps the existing type.
  if (g_invariant_violation != nullptr) return true;
  g_invariant_violation = PyErr_NewExceptionWithDoc(
      "zelnora.InvariantViolation",
      "Falha interna do Zelnora: uma invariante do motor foi violada. Indica um defeito, não um erro de dados.",
      PyExc_BaseException, nullptr);
  return g_invariant_violation != nullptr;
}

void RaiseInvariantViolation(std::string_view message) {
  const std::string text = std::string("Invariante interna violada: ").append(message);
  RaiseUnchained(g_invariant_violation != nullptr ? g_invariant_violation : PyExc_SystemError, text);
}

}  // namespace zelnora::python
