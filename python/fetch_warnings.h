#pragma once

#include <span>

#include "base/error.h"
#include "engine/fetch_notice.h"
#include "errors.h"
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

/// Hands a finished wait's `report` to Python: false, with the exception
/// set, when the wait was interrupted, the run itself failed, or a warning
/// filter turned one of its notices into an error; otherwise its notices
/// are issued and the report's own outcome is the caller's to read.
template <typename Report>
bool IssueReport(const Result<Report>& report) {
  if (PyErr_Occurred()) return false;
  if (!report) {
    RaiseCoreError(report.error());
    return false;
  }
  return IssueNotices(report->notices);
}

}  // namespace zelnora::python
