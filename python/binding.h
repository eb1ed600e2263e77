#pragma once

#include <span>

#include "python_api.h"

namespace zelnora::python {

/// One parameter of a Python-visible callable. Every parameter may be given
/// by position or by keyword; one without a default is required.
struct Parameter {
  const char* name;
  bool required = false;
};

/// How a callable is named in call-shape errors ("f()" for a function,
/// "Class.method()" for a method) and the parameters it takes, in order.
struct CallableSignature {
  const char* display_name;
  std::span<const Parameter> parameters;
};

/// Matches positional and keyword arguments to the signature's parameters
/// the way CPython does for functions written in Python, with its TypeError
/// wording. On success `bound[i]` holds a borrowed reference for the i-th
/// parameter, or nullptr when it was omitted; on failure an error is set.
bool BindArguments(const CallableSignature& signature, PyObject* args, PyObject* kwargs,
                   std::span<PyObject*> bound);

}  // namespace zelnora::python
