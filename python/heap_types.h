#pragma once

#include "python_api.h"

namespace zelnora::python {

/// Creates a heap type from `spec` and adds it to `module` under its plain
/// name. Returns a borrowed reference (the module keeps the type alive) or
/// nullptr with an error set.
PyTypeObject* AddHeapType(PyObject* module, PyType_Spec* spec);

/// Moves the methods of `methods` (a table ended by a null entry) to the end
/// of the class dictionary, in table order. CPython fills a new class with
/// its methods before its properties; classes whose attribute order starts
/// with their properties call this once after creation.
bool MoveMethodsAfterProperties(PyTypeObject* type, const PyMethodDef* methods);

/// `tp_new` slot of the classes that only the engine creates: raises
/// TypeError "No constructor defined for <class>".
PyObject* RefuseConstruction(PyTypeObject* type, PyObject* args, PyObject* kwargs);

/// Receiver check of methods: true when `self` is an instance of `type` or
/// of a subclass, otherwise TypeError "'<type of self>' object cannot be
/// converted to '<type>'".
bool CheckReceiver(PyObject* self, PyTypeObject* type);

}  // namespace zelnora::python
