#pragma once

#include "object_ref.h"
#include "python_api.h"

namespace zelnora::python {

/// Creates the four accessor classes and adds them to `module`, in the
/// order hospital morbidity, vital statistics, notifications, climate.
bool AddAccessorClasses(PyObject* module);

/// New accessor objects bound to `engine` (an `Engine`, kept alive by them).
ObjectRef NewHospitalMorbidityAccessor(PyObject* engine);
ObjectRef NewVitalStatisticsAccessor(PyObject* engine);
ObjectRef NewNotificationsAccessor(PyObject* engine);
ObjectRef NewGlobalClimateAccessor(PyObject* engine);

}  // namespace zelnora::python
