#pragma once

namespace zelnora::python {

/// The module's `__version__` and `Engine.version()`.
inline constexpr const char* kVersion = "0.1.0";

}  // namespace zelnora::python
