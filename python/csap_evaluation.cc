/*
 * Runs the CSAP evaluation of a record batch and repackages the resulting metrics as a new Python
 * dict. An engine error is raised as a Python exception instead.
 */
#include "csap_evaluation.h"

#include "engine/csap_admissions.h"
#include "errors.h"
#include "results.h"

namespace zelnora::python {

ObjectRef EvaluateCsapAsDict(const arrow::RecordBatch& batch, std::optional<std::uint64_t> reference_population) {
  const auto metrics = csap::EvaluateCsap(batch, reference_population);
  if (!metrics) {
    RaiseCoreError(metrics.error());
    return {};
  }
  ObjectRef dict(PyDict_New());
  if (!dict) return {};
  // Each new value is owned before insertion, so a null from ToPython counts as a failure and
  // nothing leaks; the && chain stops at the first failure.
  const auto set = [&dict](const char* key, PyObject* value) {
    ObjectRef owned(value);
    return owned && PyDict_SetItemString(dict.get(), key, owned.get()) == 0;
  };
  const bool filled = set("total_admissions", ToPython(metrics->total_admissions)) &&
                      set("csap_admissions", ToPython(metrics->csap_admissions)) &&
                      set("csap_proportion", ToPython(metrics->csap_proportion)) &&
                      set("total_cost", ToPython(metrics->total_cost)) &&
                      set("avoidable_cost", ToPython(metrics->avoidable_cost)) &&
                      set("avoidable_cost_proportion", ToPython(csap::AvoidableCostPercentage(*metrics))) &&
                      set("avoidable_days", ToPython(metrics->avoidable_days)) &&
                      set("csap_rate_per_10k", ToPython(metrics->csap_rate_per_10k));
  // On a failure the partly filled dict is released, and null is returned with the failing step's
  // error pending.
  return filled ? std::move(dict) : ObjectRef();
}

}  // namespace zelnora::python
