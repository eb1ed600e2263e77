/*
 * Exposes two module-level functions, each taking one required str argument `cid` and passing it
 * to the CSAP classifier. One returns the classification itself; the other returns whether the
 * code falls in any group.
 */
#include "csap_functions.h"

#include <string>

#include "callable.h"
#include "health/csap_groups.h"

namespace zelnora::python {
namespace {

PyObject* ClassifyCid10(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"cid", true}};
  return Invoke<std::string>({"classify_cid10()", kParameters}, args, kwargs,
                             [](const std::string& cid) { return csap::Classify(cid); });
}

PyObject* IsCsap(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"cid", true}};
  // Any group other than kNoGroup counts as CSAP, so a code outside every group gives False.
  return Invoke<std::string>({"is_csap()", kParameters}, args, kwargs,
                             [](const std::string& cid) { return csap::ClassifyGroup(cid) != csap::kNoGroup; });
}

}  // namespace

// METH_KEYWORDS lets `cid` be passed by name. The docstring's part before "--" is the signature
// that Python reports for introspection.
const PyMethodDef kClassifyCid10 = {
    "classify_cid10", WithKeywords(&ClassifyCid10),
    METH_VARARGS | METH_KEYWORDS,
    "classify_cid10(cid)\n--\n\n"
    "Classifica um código de diagnóstico CID-10 conforme os 19 grupos da Portaria MS/SAS nº 221/2008."};

const PyMethodDef kIsCsap = {
    "is_csap", WithKeywords(&IsCsap),
    METH_VARARGS | METH_KEYWORDS,
    "is_csap(cid)\n--\n\n"
    "Verifica se um código CID-10 pertence à Lista Brasileira de CSAP (Portaria 221/2008)."};

}  // namespace zelnora::python
