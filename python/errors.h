#pragma once

#include <exception>
#include <new>
#include <string_view>

#include "base/error.h"
#include "python_api.h"

namespace zelnora::python {

/// Raises ValueError carrying the error's display text, with no chaining.
void RaiseCoreError(const CoreError& error);

/// Raises ValueError with a message of this layer, with no chaining.
void RaiseValueError(std::string_view message);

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
