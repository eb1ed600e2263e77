#pragma once

#include <exception>
#include <new>
#include <span>
#include <string_view>

#include "base/error.h"
#include "python_api.h"

namespace zelnora::python {

/// An exception class of the module, created once per process.
struct ExceptionClass {
  /// Qualified name, "zelnora.<Name>".
  const char* name;
  const char* doc;
  PyObject** base;
  PyObject** type;
};

/// Creates each class of `classes` that does not exist yet, in order (a base
/// before the classes derived from it), and adds all of them to `module`
/// under their plain names.
bool AddExceptionClasses(PyObject* module, std::span<const ExceptionClass> classes);

/// Creates ZelnoraError (a ValueError) and its subclass for each error kind,
/// and adds them to `module`.
bool AddErrorClasses(PyObject* module);

/// Raises the class of the error's kind (a ZelnoraError, so a ValueError)
/// carrying the error's display text, with no chaining.
void RaiseCoreError(const CoreError& error);

/// Raises ZelnoraError with a message of this layer, with no chaining.
void RaiseValueError(std::string_view message);

/// Raises ValidationError: an argument the caller must change, checked in
/// this layer; `message` follows the kind's prefix.
void RaiseValidationError(std::string_view message);

/// Creates the exception type raised for violated internal invariants. It
/// derives directly from BaseException so that `except Exception` does not
/// swallow a bug. Called once, by module initialisation.
bool InitInvariantViolationType();

/// Raises the invariant-violation exception with `message`.
void RaiseInvariantViolation(std::string_view message);

/// Runs `body` (which returns a new reference or nullptr with an error set)
/// so that no C++ exception crosses into the interpreter: a failed
/// allocation becomes MemoryError and anything else an invariant violation.
template <typename Body>
PyObject* GuardedCall(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& exception) {
    RaiseInvariantViolation(exception.what());
  } catch (...) {
    RaiseInvariantViolation("exceção C++ desconhecida");
  }
  return nullptr;
}

}  // namespace zelnora::python
