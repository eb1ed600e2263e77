#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "binding.h"
#include "converters.h"
#include "errors.h"
#include "heap_types.h"
#include "results.h"

namespace zelnora::python {

namespace detail {

template <typename... Args, std::size_t... I>
bool ConvertAll(const CallableSignature& signature, const std::array<PyObject*, sizeof...(Args)>& bound,
                std::tuple<Args...>& values, std::index_sequence<I...>) {
  return (ConvertArgument(signature.parameters[I].name, bound[I], &std::get<I>(values)) && ...);
}

}  // namespace detail

/// The `ml_meth` of a function taking positional and keyword arguments.
inline PyCFunction WithKeywords(PyCFunctionWithKeywords function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

/// The whole boundary of a Python-visible callable: binds the arguments to
/// `signature`, converts each to its native type `Args`, runs `body` on
/// them and converts its result (a `Result` error becomes ValueError). No
/// C++ exception escapes.
template <typename... Args, typename Body>
PyObject* Invoke(const CallableSignature& signature, PyObject* args, PyObject* kwargs, Body&& body) noexcept {
  return GuardedCall([&]() -> PyObject* {
    if (signature.parameters.size() != sizeof...(Args)) {
      RaiseInvariantViolation("assinatura e tipos de argumentos divergem");
      return nullptr;
    }
    std::array<PyObject*, sizeof...(Args)> bound{};
    if (!BindArguments(signature, args, kwargs, bound)) return nullptr;
    std::tuple<std::remove_cvref_t<Args>...> values;
    if (!detail::ConvertAll(signature, bound, values, std::index_sequence_for<Args...>{})) return nullptr;
    return ToPython(std::apply(std::forward<Body>(body), std::move(values)));
  });
}

/// The boundary of a method with parameters: the receiver check against
/// `type`, then as `Invoke`, with `body` also given the receiver first.
template <typename... Args, typename Body>
PyObject* InvokeMethod(PyObject* self, PyTypeObject* type, const CallableSignature& signature, PyObject* args,
                       PyObject* kwargs, Body&& body) noexcept {
  if (!CheckReceiver(self, type)) return nullptr;
  return Invoke<Args...>(signature, args, kwargs, [&](auto&&... values) {
    return body(self, std::forward<decltype(values)>(values)...);
  });
}

/// The boundary of a method without parameters (and of a property getter):
/// the receiver check, then `body(self)` with its result converted.
template <typename Body>
PyObject* InvokeNullary(PyObject* self, PyTypeObject* type, Body&& body) noexcept {
  return GuardedCall([&]() -> PyObject* {
    if (!CheckReceiver(self, type)) return nullptr;
    return ToPython(body(self));
  });
}

}  // namespace zelnora::python
