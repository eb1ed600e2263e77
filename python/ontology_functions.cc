/*
 * Exposes six terminology lookups to Python: CID-9, CID-10, CID-11 and SNOMED code mappings, plus
 * two ATC lookups. Each wrapper names its one text parameter and a Python-facing label. It then
 * hands the matching function of health/ontology.h to CallLookup, which runs it through
 * Invoke<std::string>. Outside the anonymous namespace there are just the six PyMethodDef
 * constants, which module.cc copies into its function table.
 */
#include "ontology_functions.h"

#include <optional>
#include <string>
#include <string_view>

#include "callable.h"
#include "health/ontology.h"

namespace zelnora::python {
namespace {

using CodeLookup = std::optional<std::string> (*)(std::string_view);

// Every terminology function takes one text and answers a text or None.
PyObject* CallLookup(const CallableSignature& signature, PyObject* args, PyObject* kwargs, CodeLookup lookup) {
  // The lambda captures the plain function pointer, so one helper serves all six lookups. The
  // std::string that Invoke supplies converts to the string_view the lookup takes, and that view
  // is valid only for the call.
  return Invoke<std::string>(signature, args, kwargs, [lookup](const std::string& code) { return lookup(code); });
}

PyObject* MapIcd9ToIcd10(PyObject*, PyObject* args, PyObject* kwargs) {
  // The parameter lists are static constexpr, so each is built once and outlives every call that
  // refers to it.
  static constexpr Parameter kParameters[] = {{"icd9", true}};
  return CallLookup({"map_icd9_to_icd10()", kParameters}, args, kwargs, &ontology::MapIcd9ToIcd10);
}

PyObject* MapIcd10ToIcd9(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"icd10", true}};
  return CallLookup({"map_icd10_to_icd9()", kParameters}, args, kwargs, &ontology::MapIcd10ToIcd9);
}

PyObject* MapIcd10ToIcd11(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"icd10", true}};
  return CallLookup({"map_icd10_to_icd11()", kParameters}, args, kwargs, &ontology::MapIcd10ToIcd11);
}

PyObject* MapIcd10ToSnomed(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"icd10", true}};
  return CallLookup({"map_icd10_to_snomed()", kParameters}, args, kwargs, &ontology::MapIcd10ToSnomed);
}

PyObject* LookupAtc(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"atc_code", true}};
  return CallLookup({"lookup_atc()", kParameters}, args, kwargs, &ontology::LookupAtc);
}

PyObject* MapAtcToRxnorm(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"atc_code", true}};
  return CallLookup({"map_atc_to_rxnorm()", kParameters}, args, kwargs, &ontology::MapAtcToRxnorm);
}

}  // namespace

// A first docstring line followed by a line of two dashes and a blank line is CPython's
// text-signature form, which inspect.signature reads as map_icd9_to_icd10(icd9). METH_KEYWORDS
// makes CPython pass both the args tuple and the kwargs dict.
const PyMethodDef kMapIcd9ToIcd10 = {
    "map_icd9_to_icd10", WithKeywords(&MapIcd9ToIcd10), METH_VARARGS | METH_KEYWORDS,
    "map_icd9_to_icd10(icd9)\n--\n\n"
    "Mapeia código histórico CID-9 para o equivalente canônico na CID-10."};

const PyMethodDef kMapIcd10ToIcd9 = {
    "map_icd10_to_icd9", WithKeywords(&MapIcd10ToIcd9), METH_VARARGS | METH_KEYWORDS,
    "map_icd10_to_icd9(icd10)\n--\n\n"
    "Mapeia código canônico CID-10 para o equivalente histórico na CID-9."};

const PyMethodDef kMapIcd10ToIcd11 = {
    "map_icd10_to_icd11", WithKeywords(&MapIcd10ToIcd11), METH_VARARGS | METH_KEYWORDS,
    "map_icd10_to_icd11(icd10)\n--\n\n"
    "Mapeia um código de mortalidade ou morbidade da CID-10 para a CID-11."};

const PyMethodDef kMapIcd10ToSnomed = {
    "map_icd10_to_snomed", WithKeywords(&MapIcd10ToSnomed), METH_VARARGS | METH_KEYWORDS,
    "map_icd10_to_snomed(icd10)\n--\n\n"
    "Mapeia um código da CID-10 para o código de conceito SNOMED-CT (SCTID)."};

const PyMethodDef kLookupAtc = {
    "lookup_atc", WithKeywords(&LookupAtc), METH_VARARGS | METH_KEYWORDS,
    "lookup_atc(atc_code)\n--\n\n"
    "Consulta a descrição e classe de um código ATC da OMS."};

const PyMethodDef kMapAtcToRxnorm = {
    "map_atc_to_rxnorm", WithKeywords(&MapAtcToRxnorm), METH_VARARGS | METH_KEYWORDS,
    "map_atc_to_rxnorm(atc_code)\n--\n\n"
    "Mapeia um código ATC da OMS para o conceito RxNorm internacional."};

}  // namespace zelnora::python
