#pragma once

#include <span>

#include "engine/fetch_notice.h"
#include "python_api.h"

namespace zelnora::python {

/// Creates the warning classes ZelnoraWarning (a UserWarning),
/// StaleDataWarning, CacheWarning and MissingFilesWarning (all three
/// ZelnoraWarning) and adds them to
/// `module`, in that order.
bool AddWarningClasses(PyObject* module);

/// Issues each notice through Python's `warnings` module, with the class of
/// its kind, attributed to the Python line that called the fetch; progress
/// notices go to the `logging` logger "zelnora" at level INFO instead. False,
/// with the exception set, when a warning filter turned one into an error.
bool IssueNotices(std::span<const FetchNotice> notices);

}  // namespace zelnora::python
