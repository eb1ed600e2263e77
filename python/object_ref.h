#pragma once

#include <utility>

#include "python_api.h"

namespace zelnora::python {

/// Owns one strong reference to a Python object.
class ObjectRef {
 public:
  ObjectRef() noexcept = default;
  /// Takes over a new reference (nullptr allowed).
  explicit ObjectRef(PyObject* owned) noexcept : object_(owned) {}
  static ObjectRef Borrow(PyObject* borrowed) noexcept {
    Py_XINCREF(borrowed);
    return ObjectRef(borrowed);
  }
  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ~ObjectRef() { Py_XDECREF(object_); }

  PyObject* get() const noexcept { return object_; }
  /// Gives the reference away to the caller.
  PyObject* release() noexcept { return std::exchange(object_, nullptr); }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

}  // namespace zelnora::python
