#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "object_ref.h"
#include "python_api.h"

namespace zelnora::python {

/// Name of an object's type, as Python prints it in messages.
std::string TypeName(PyObject* object);

/// Python-to-native conversion of one argument. `Convert` returns false
/// with a Python error set when `object` is not acceptable.
template <typename T>
struct Converter;

template <>
struct Converter<std::string> {
  static bool Convert(PyObject* object, std::string* out);
};
template <>
struct Converter<std::uint8_t> {
  static bool Convert(PyObject* object, std::uint8_t* out);
};
template <>
struct Converter<std::uint16_t> {
  static bool Convert(PyObject* object, std::uint16_t* out);
};
template <>
struct Converter<std::uint64_t> {
  static bool Convert(PyObject* object, std::uint64_t* out);
};
template <>
struct Converter<double> {
  static bool Convert(PyObject* object, double* out);
};
template <>
struct Converter<bool> {
  static bool Convert(PyObject* object, bool* out);
};

/// `None`, or an omitted argument (nullptr), means absent.
template <typename T>
struct Converter<std::optional<T>> {
  static bool Convert(PyObject* object, std::optional<T>* out) {
    if (object == nullptr || object == Py_None) {
      out->reset();
      return true;
    }
    T value;
    if (!Converter<T>::Convert(object, &value)) return false;
    *out = std::move(value);
    return true;
  }
};

/// A parameter with a default that is not `None`: `value` is empty when the
/// argument was omitted, while a `None` given for it is converted like any
/// other value (and refused where T refuses it).
template <typename T>
struct Omittable {
  std::optional<T> value;
};

template <typename T>
struct Converter<Omittable<T>> {
  static bool Convert(PyObject* object, Omittable<T>* out) {
    if (object == nullptr) {
      out->value.reset();
      return true;
    }
    T value;
    if (!Converter<T>::Convert(object, &value)) return false;
    out->value = std::move(value);
    return true;
  }
};

/// Any Python object, borrowed for the call; an omitted argument is `None`.
struct AnyObject {
  PyObject* object = nullptr;
};

template <>
struct Converter<AnyObject> {
  static bool Convert(PyObject* object, AnyObject* out) {
    out->object = object != nullptr ? object : Py_None;
    return true;
  }
};

/// Checks that `object` may be read as a list: any sequence but `str`.
bool CheckListLike(PyObject* object);

template <typename T>
struct Converter<std::vector<T>> {
  static bool Convert(PyObject* object, std::vector<T>* out) {
    if (!CheckListLike(object)) return false;
    const Py_ssize_t size = PySequence_Size(object);
    if (size < 0) return false;
    out->clear();
    out->reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t index = 0; index < size; ++index) {
      ObjectRef item(PySequence_GetItem(object, index));
      if (!item) return false;
      T value;
      if (!Converter<T>::Convert(item.get(), &value)) return false;
      out->push_back(std::move(value));
    }
    return true;
  }
};

using TextMap = std::map<std::string, std::string>;

template <>
struct Converter<TextMap> {
  static bool Convert(PyObject* object, TextMap* out);
};

/// Converts the argument bound to `parameter`. A TypeError is replaced by
/// TypeError "argument '<parameter>': <first message>" caused by the first.
template <typename T>
bool ConvertArgument(const char* parameter, PyObject* object, T* out);

/// Re-raises the pending TypeError as the argument error of `parameter`.
void ChainArgumentTypeError(const char* parameter);

template <typename T>
bool ConvertArgument(const char* parameter, PyObject* object, T* out) {
  if (Converter<T>::Convert(object, out)) return true;
  ChainArgumentTypeError(parameter);
  return false;
}

}  // namespace zelnora::python
