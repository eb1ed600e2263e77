/*
 * Helpers for classes built as heap types. They create and register a class on a module, move
 * method descriptors after properties, refuse construction from Python, and check method
 * receivers. Each error message names the class through NameOfType.
 */
#include "heap_types.h"

#include <fmt/format.h>
#include <string>

#include "converters.h"
#include "object_ref.h"

namespace zelnora::python {
namespace {

std::string NameOfType(PyTypeObject* type) {
  // When the name can't be read, the error is cleared and "?" is returned, so building a message
  // never leaves a stray exception pending.
  ObjectRef name(PyType_GetName(type));
  const char* text = name ? PyUnicode_AsUTF8AndSize(name.get(), nullptr) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return text;
}

}  // namespace

PyTypeObject* AddHeapType(PyObject* module, PyType_Spec* spec) {
  PyObject* type = PyType_FromModuleAndSpec(module, spec, nullptr);
  if (type == nullptr) return nullptr;
  const std::string name = NameOfType(reinterpret_cast<PyTypeObject*>(type));
  // On success the module holds the only reference, so the returned pointer is borrowed. On
  // failure the new type's reference is released here.
  if (PyModule_AddObject(module, name.c_str(), type) < 0) {  // steals `type` on success
    Py_DECREF(type);
    return nullptr;
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

bool MoveMethodsAfterProperties(PyTypeObject* type, const PyMethodDef* methods) {
  PyObject* as_object = reinterpret_cast<PyObject*>(type);
  for (const PyMethodDef* method = methods; method->ml_name != nullptr; ++method) {
    // Read through the class, a method descriptor is the descriptor itself.
    ObjectRef descriptor(PyObject_GetAttrString(as_object, method->ml_name));
    // Deleting and re-setting the attribute moves it to the end of the class dictionary, which
    // keeps insertion order. A failure stops with the Python error set, after any earlier methods
    // have already moved.
    if (!descriptor || PyObject_DelAttrString(as_object, method->ml_name) < 0 ||
        PyObject_SetAttrString(as_object, method->ml_name, descriptor.get()) < 0) {
      return false;
    }
  }
  return true;
}

PyObject* RefuseConstruction(PyTypeObject* type, PyObject*, PyObject*) {
  const std::string message = fmt::format("No constructor defined for {}", NameOfType(type));
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return nullptr;
}

bool CheckReceiver(PyObject* self, PyTypeObject* type) {
  // The check accepts subclasses of `type` as well as `type` itself.
  const int is_instance = PyObject_TypeCheck(self, type);
  if (is_instance) return true;
  const std::string message =
      fmt::format("'{}' object cannot be converted to '{}'", TypeName(self), NameOfType(type));
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return false;
}

}  // namespace zelnora::python
