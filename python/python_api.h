#pragma once

// Every translation unit of the extension includes Python through this
// header, so that all of them agree on the stable-ABI level.
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030b0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>
