#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "errors.h"
#include "object_ref.h"
#include "python_api.h"

namespace zelnora::python {

/// Native-to-Python conversion of a callable's result; every overload
/// returns a new reference, or nullptr with an error set. The templates are
/// declared first so that each may convert the others' element types.
template <typename T>
PyObject* ToPython(const std::optional<T>& value);
template <typename A, typename B>
PyObject* ToPython(const std::pair<A, B>& pair);
template <typename... T>
PyObject* ToPython(const std::tuple<T...>& values);
template <typename T>
PyObject* ToPython(const std::vector<T>& items);
template <typename T>
PyObject* ToPython(Result<T> result);

inline PyObject* ToPython(PyObject* object) { return object; }
inline PyObject* ToPython(ObjectRef object) { return object.release(); }
inline PyObject* ToPython(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}
inline PyObject* ToPython(bool value) { return PyBool_FromLong(value ? 1 : 0); }
inline PyObject* ToPython(double value) { return PyFloat_FromDouble(value); }
template <typename T>
  requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
PyObject* ToPython(T value) {
  return PyLong_FromUnsignedLongLong(value);
}
template <typename T>
  requires(std::is_integral_v<T> && std::is_signed_v<T>)
PyObject* ToPython(T value) {
  return PyLong_FromLongLong(value);
}

template <typename T>
PyObject* ToPython(const std::optional<T>& value) {
  if (!value) Py_RETURN_NONE;
  return ToPython(*value);
}

template <typename... T>
PyObject* ToPython(const std::tuple<T...>& values) {
  ObjectRef tuple(PyTuple_New(static_cast<Py_ssize_t>(sizeof...(T))));
  if (!tuple) return nullptr;
  Py_ssize_t index = 0;
  const bool converted = std::apply(
      [&](const T&... value) {
        // Stops at the first failed conversion, leaving its error set.
        return ([&] {
          PyObject* item = ToPython(value);
          if (item == nullptr) return false;
          PyTuple_SetItem(tuple.get(), index++, item);  // steals item
          return true;
        }() && ...);
      },
      values);
  return converted ? tuple.release() : nullptr;
}

/// A pair is the 2-tuple of its members.
template <typename A, typename B>
PyObject* ToPython(const std::pair<A, B>& pair) {
  return ToPython(std::tuple<const A&, const B&>(pair.first, pair.second));
}

template <typename T>
PyObject* ToPython(const std::vector<T>& items) {
  ObjectRef list(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (std::size_t index = 0; index < items.size(); ++index) {
    PyObject* item = ToPython(items[index]);
    if (item == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(index), item);  // steals item
  }
  return list.release();
}

/// A text-to-text map becomes a `dict`.
inline PyObject* ToPython(const std::map<std::string, std::string>& entries) {
  ObjectRef dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [key, value] : entries) {
    ObjectRef key_object(ToPython(key));
    ObjectRef value_object(ToPython(value));
    if (!key_object || !value_object || PyDict_SetItem(dict.get(), key_object.get(), value_object.get()) < 0) {
      return nullptr;
    }
  }
  return dict.release();
}

/// An engine result: the value converted, or the error raised as ValueError.
template <typename T>
PyObject* ToPython(Result<T> result) {
  if (!result) {
    RaiseCoreError(result.error());
    return nullptr;
  }
  if constexpr (std::is_void_v<T>) {
    Py_RETURN_NONE;
  } else {
    return ToPython(*std::move(result));
  }
}

}  // namespace zelnora::python
