/*
 * Turns Python argument objects into native strings, unsigned integers, doubles, bools and string
 * maps; each conversion returns false with a Python error pending when the object is refused. The
 * integer converters first refuse Python and numpy booleans, then read the value through the
 * object's __index__, so a float or a str gets the interpreter's TypeError. Text is accepted only
 * from str and copied as UTF-8 bytes. After a failed conversion, ChainArgumentTypeError rewraps a
 * pending TypeError so its message names the parameter, and it keeps the first error as the cause.
 */
#include "converters.h"

#include <fmt/format.h>
#include <limits>

#include "errors.h"

namespace zelnora::python {
namespace {

// Every refused type gets the same wording; for example, a list passed where text is expected
// gives "'list' object cannot be converted to 'str'".
void RaiseCannotConvert(PyObject* object, const char* expected) {
  const std::string message = fmt::format("'{}' object cannot be converted to '{}'", TypeName(object), expected);
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

// Recognises numpy's boolean scalar by its type's module and name, without importing numpy, and
// either spelling of the name matches. If either attribute cannot be read, the error is cleared
// and the object counts as not a numpy bool, so this check never leaves an error pending.
bool IsNumpyBool(PyObject* object) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  ObjectRef module(PyObject_GetAttrString(type, "__module__"));
  ObjectRef name(PyObject_GetAttrString(type, "__name__"));
  if (!module || !name) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_Check(module.get()) && PyUnicode_Check(name.get()) &&
         PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0 &&
         (PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
          PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0);
}

// True, with ValidationError set, for a bool: Python lets True pass as 1,
// which would turn a slip (`year=True`) into a request for year 1.
bool RefuseBool(PyObject* object) {
  if (!PyBool_Check(object) && !IsNumpyBool(object)) return false;
  RaiseValidationError("um valor lógico (True/False) não é aceito onde se espera um número inteiro.");
  return true;
}

// Integral conversion with a bound; anything that is not an index raises
// the interpreter's TypeError, anything out of [0, max] OverflowError.
bool ConvertBoundedUnsigned(PyObject* object, unsigned long long max, unsigned long long* out) {
  if (RefuseBool(object)) return false;
  // PyNumber_Index accepts int and any object with __index__, and it raises TypeError for float or
  // str. The result is a Python int, which the signed read below can take.
  ObjectRef index(PyNumber_Index(object));
  if (!index) return false;
  int overflow = 0;
  // The signed read reports values beyond long long through `overflow` rather than as an error, so
  // a value such as 2**70 still reaches the OverflowError below.
  const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  // For example, 300 with max 255 (the uint8 bound) fails here, and -1 fails on `value < 0`; both
  // raise the same OverflowError text.
  if (overflow != 0 || value < 0 || static_cast<unsigned long long>(value) > max) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  *out = static_cast<unsigned long long>(value);
  return true;
}

bool ConvertText(PyObject* object, std::string* out) {
  if (!PyUnicode_Check(object)) {
    RaiseCannotConvert(object, "str");
    return false;
  }
  Py_ssize_t size = 0;
  // The explicit size keeps any embedded NUL characters. A str holding lone surrogates has no
  // UTF-8 form, so the call fails and its error is left pending.
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) return false;
  out->assign(data, static_cast<std::size_t>(size));
  return true;
}

}  // namespace

std::string TypeName(PyObject* object) {
  // On any failure this falls back to "?" with the error cleared, so building an error message
  // cannot itself raise.
  ObjectRef name(PyType_GetName(Py_TYPE(object)));
  if (!name) {
    PyErr_Clear();
    return "?";
  }
  const char* text = PyUnicode_AsUTF8AndSize(name.get(), nullptr);
  if (text == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return text;
}

bool Converter<std::string>::Convert(PyObject* object, std::string* out) { return ConvertText(object, out); }

bool Converter<std::uint8_t>::Convert(PyObject* object, std::uint8_t* out) {
  unsigned long long value = 0;
  if (!ConvertBoundedUnsigned(object, std::numeric_limits<std::uint8_t>::max(), &value)) return false;
  *out = static_cast<std::uint8_t>(value);
  return true;
}

bool Converter<std::uint16_t>::Convert(PyObject* object, std::uint16_t* out) {
  unsigned long long value = 0;
  if (!ConvertBoundedUnsigned(object, std::numeric_limits<std::uint16_t>::max(), &value)) return false;
  *out = static_cast<std::uint16_t>(value);
  return true;
}

bool Converter<std::uint64_t>::Convert(PyObject* object, std::uint64_t* out) {
  if (RefuseBool(object)) return false;
  ObjectRef index(PyNumber_Index(object));
  if (!index) return false;
  // PyLong_AsUnsignedLongLong raises OverflowError by itself for negatives and for values above
  // 2**64-1, so no bound is checked here.
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The all-ones return value is also the legal result 2**64-1, so only a pending error marks a
  // failure.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  *out = value;
  return true;
}

bool Converter<double>::Convert(PyObject* object, double* out) {
  // PyFloat_AsDouble also takes ints and objects with __float__, so 3 becomes 3.0. Because -1.0 is
  // a legal value, only a pending error marks a failure.
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return false;
  *out = value;
  return true;
}

bool Converter<bool>::Convert(PyObject* object, bool* out) {
  // Plain ints such as 0 or 1 are refused; only True, False and numpy booleans convert.
  if (PyBool_Check(object)) {
    *out = object == Py_True;
    return true;
  }
  if (IsNumpyBool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) return false;
    *out = truth != 0;
    return true;
  }
  RaiseCannotConvert(object, "bool");
  return false;
}

bool CheckListLike(PyObject* object) {
  // A str is itself a sequence, so without this check "abc" would be read as three one-letter
  // items.
  if (PyUnicode_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "a 'str' cannot be taken as a list; pass a list of values instead");
    return false;
  }
  if (!PySequence_Check(object)) {
    RaiseCannotConvert(object, "list");
    return false;
  }
  return true;
}

bool Converter<TextMap>::Convert(PyObject* object, TextMap* out) {
  if (!PyDict_Check(object)) {
    RaiseCannotConvert(object, "dict");
    return false;
  }
  out->clear();
  Py_ssize_t position = 0;
  PyObject* key;
  PyObject* value;
  // PyDict_Next yields borrowed references in insertion order. Every key and every value must be a
  // str, and the first non-str one ends the conversion with its TypeError.
  while (PyDict_Next(object, &position, &key, &value)) {
    std::string key_text;
    std::string value_text;
    if (!ConvertText(key, &key_text) || !ConvertText(value, &value_text)) return false;
    out->insert_or_assign(std::move(key_text), std::move(value_text));
  }
  return true;
}

void ChainArgumentTypeError(const char* parameter) {
  // Only a TypeError is rewrapped; an OverflowError, a ValidationError or any other error passes
  // through unchanged.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject* type;
  PyObject* cause;
  PyObject* traceback;
  PyErr_Fetch(&type, &cause, &traceback);
  // Normalising turns the pending value into an exception instance, which can then be stringified
  // and attached as the cause.
  PyErr_NormalizeException(&type, &cause, &traceback);
  Py_XDECREF(type);
  // The traceback was fetched separately, so it is put back on the instance; otherwise the cause
  // would lose where it was raised.
  if (traceback != nullptr && cause != nullptr) PyException_SetTraceback(cause, traceback);
  Py_XDECREF(traceback);
  ObjectRef cause_text(cause != nullptr ? PyObject_Str(cause) : nullptr);
  // If this step or a later one fails, the original error is dropped and the error raised by the
  // failing call stays pending instead.
  if (!cause_text) {
    Py_XDECREF(cause);
    return;
  }
  // For example, parameter "year" with the cause "'str' object cannot be interpreted as an
  // integer" becomes "argument 'year': 'str' object cannot be interpreted as an integer".
  ObjectRef message(PyUnicode_FromFormat("argument '%s': %U", parameter, cause_text.get()));
  if (!message) {
    Py_XDECREF(cause);
    return;
  }
  ObjectRef error(PyObject_CallFunctionObjArgs(PyExc_TypeError, message.get(), nullptr));
  if (!error) {
    Py_XDECREF(cause);
    return;
  }
  Py_INCREF(cause);
  // SetContext and SetCause each steal one reference: the context takes the reference obtained
  // from the fetch, and the cause takes the extra one.
  PyException_SetContext(error.get(), cause);
  PyException_SetCause(error.get(), cause);  // steals the reference taken above
  PyErr_SetObject(PyExc_TypeError, error.get());
}

}  // namespace zelnora::python
