#pragma once

#include <string_view>

#include "object_ref.h"
#include "python_api.h"

namespace zelnora::python {

/// The start of the error raised when the years of a multi-year admissions
/// fetch cannot be concatenated; the Arrow error follows it.
inline constexpr std::string_view kSihConcatenationFailure = "Erro ao concatenar lotes SIH: ";

/// Creates the four accessor classes and adds them to `module`, in the
/// order hospital morbidity, vital statistics, notifications, climate.
bool AddAccessorClasses(PyObject* module);

/// New accessor objects bound to `engine` (an `Engine`, kept alive by them).
ObjectRef NewHospitalMorbidityAccessor(PyObject* engine);
ObjectRef NewVitalStatisticsAccessor(PyObject* engine);
ObjectRef NewNotificationsAccessor(PyObject* engine);
ObjectRef NewGlobalClimateAccessor(PyObject* engine);

}  // namespace zelnora::python
