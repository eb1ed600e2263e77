#include "errors.h"

#include <string>

namespace zelnora::python {
namespace {

PyObject* g_invariant_violation = nullptr;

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
  if (text == nullptr) return;
  PyObject* exception = PyObject_CallFunctionObjArgs(type, text, nullptr);
  Py_DECREF(text);
  if (exception == nullptr) return;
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

void RaiseCoreError(const CoreError& error) { RaiseUnchained(PyExc_ValueError, error.Display()); }

void RaiseValueError(std::string_view message) { RaiseUnchained(PyExc_ValueError, message); }

bool InitInvariantViolationType() {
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
