#pragma once

#include <new>
#include <utility>

#include "object_ref.h"
#include "python_api.h"

namespace zelnora::python {

/// The layout of every instance of the module's classes: the object header
/// and the native value the instance stands for, owned by the instance.
template <typename Native>
struct NativeObject {
  PyObject ob_base;
  Native* value;
};

/// A new instance of `type` holding `value`, or nullptr with an error set.
/// Also serves classes that refuse construction from Python.
template <typename Native>
ObjectRef NewNativeObject(PyTypeObject* type, Native value) {
  ObjectRef object(PyType_GenericAlloc(type, 0));
  if (!object) return object;
  reinterpret_cast<NativeObject<Native>*>(object.get())->value = new Native(std::move(value));
  return object;
}

/// The native value of an instance whose type has been checked.
template <typename Native>
Native& NativeOf(PyObject* self) {
  return *reinterpret_cast<NativeObject<Native>*>(self)->value;
}

/// `tp_dealloc` of the classes: destroys the native value, frees the
/// instance and drops the instance's reference to its heap type.
template <typename Native>
void DeallocNativeObject(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<NativeObject<Native>*>(self)->value;
  auto release = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  release(self);
  Py_DECREF(type);
}

}  // namespace zelnora::python
