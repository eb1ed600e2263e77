/*
 * Binds Python positional and keyword arguments to a fixed parameter list and raises TypeErrors
 * worded as CPython words them. `BindArguments` fills `bound` by parameter index with borrowed
 * references, leaving null for each parameter not passed. `FindParameter` resolves keyword names,
 * and the two Raise helpers build the messages for too many positional arguments and for missing
 * required ones.
 */
#include "binding.h"

#include <cstring>
#include <fmt/format.h>
#include <string>

namespace zelnora::python {
namespace {

// Index of the parameter called `name`, or -1.
Py_ssize_t FindParameter(const CallableSignature& signature, PyObject* name) {
  Py_ssize_t length = 0;
  // A key that cannot be encoded as UTF-8 has its error cleared and counts as unknown, so the
  // caller reports an unexpected keyword.
  const char* text = PyUnicode_AsUTF8AndSize(name, &length);
  if (text == nullptr) {
    PyErr_Clear();
    return -1;
  }
  for (std::size_t index = 0; index < signature.parameters.size(); ++index) {
    const char* candidate = signature.parameters[index].name;
    // Lengths are compared first, so a name that is a prefix of another never matches it: "year"
    // never matches "years".
    if (std::strlen(candidate) == static_cast<std::size_t>(length) && std::memcmp(candidate, text, length) == 0) {
      return static_cast<Py_ssize_t>(index);
    }
  }
  return -1;
}

void RaiseTooManyPositional(const CallableSignature& signature, Py_ssize_t given) {
  std::size_t required = 0;
  for (const Parameter& parameter : signature.parameters) required += parameter.required ? 1 : 0;
  const std::size_t total = signature.parameters.size();
  const char* verb = given == 1 ? "was" : "were";
  std::string message;
  // With 2 required parameters out of 4 and 5 given, the message is "f takes from 2 to 4
  // positional arguments but 5 were given".
  if (required == total) {
    message = fmt::format("{} takes {} positional argument{} but {} {} given", signature.display_name, total,
                          total == 1 ? "" : "s", given, verb);
  } else {
    message = fmt::format("{} takes from {} to {} positional arguments but {} {} given", signature.display_name,
                          required, total, given, verb);
  }
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

// CPython lists missing names as 'a', 'a' and 'b', or 'a', 'b', and 'c'.
void RaiseMissing(const CallableSignature& signature, std::span<PyObject*> bound) {
  std::string names;
  std::size_t count = 0;
  std::size_t missing_total = 0;
  for (std::size_t index = 0; index < bound.size(); ++index) {
    missing_total += (bound[index] == nullptr && signature.parameters[index].required) ? 1 : 0;
  }
  for (std::size_t index = 0; index < bound.size(); ++index) {
    if (bound[index] != nullptr || !signature.parameters[index].required) continue;
    ++count;
    if (count > 1) {
      // For three missing names a, b and c: count 1 adds 'a', count 2 (below 3) adds ", " and
      // count 3 adds ", and ", giving 'a', 'b', and 'c'. With two missing, count 2 equals the
      // total and adds " and ".
      if (count < missing_total) {
        names += ", ";
      } else {
        names += missing_total > 2 ? ", and " : " and ";
      }
    }
    names += fmt::format("'{}'", signature.parameters[index].name);
  }
  const std::string message =
      fmt::format("{} missing {} required positional argument{}: {}", signature.display_name, missing_total,
                  missing_total == 1 ? "" : "s", names);
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

}  // namespace

bool BindArguments(const CallableSignature& signature, PyObject* args, PyObject* kwargs,
                   std::span<PyObject*> bound) {
  // Every slot is cleared first, so a parameter not passed reads as null; `bound` must have one
  // slot per parameter.
  for (PyObject*& slot : bound) slot = nullptr;
  // PyTuple_Size gives -1, with an error set, when `args` is not a tuple.
  const Py_ssize_t positional = args != nullptr ? PyTuple_Size(args) : 0;
  if (positional < 0) return false;
  const auto parameter_count = static_cast<Py_ssize_t>(signature.parameters.size());
  // Positional arguments beyond the parameter count are not bound here; they are counted and
  // refused only after the keywords have been checked.
  for (Py_ssize_t index = 0; index < positional && index < parameter_count; ++index) {
    bound[static_cast<std::size_t>(index)] = PyTuple_GetItem(args, index);
  }

  // Keywords are matched before the positional count is checked, as CPython
  // does, so "multiple values" wins over "too many positional arguments".
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* key;
    PyObject* value;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      if (!PyUnicode_Check(key)) {
        PyErr_Format(PyExc_TypeError, "%s keywords must be strings", signature.display_name);
        return false;
      }
      const Py_ssize_t index = FindParameter(signature, key);
      if (index < 0) {
        PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", signature.display_name, key);
        return false;
      }
      PyObject*& slot = bound[static_cast<std::size_t>(index)];
      if (slot != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%U'", signature.display_name, key);
        return false;
      }
      slot = value;
    }
  }

  // Reached only when no keyword clashed with a positional argument; the count check comes after,
  // as the comment above explains.
  if (positional > parameter_count) {
    RaiseTooManyPositional(signature, positional);
    return false;
  }
  // The first missing required parameter triggers one error that lists every missing one.
  for (std::size_t index = 0; index < bound.size(); ++index) {
    if (bound[index] == nullptr && signature.parameters[index].required) {
      RaiseMissing(signature, bound);
      return false;
    }
  }
  return true;
}

}  // namespace zelnora::python
