/*
 * Exposes three SIGTAP procedure-code functions to Python: two yes-or-no classifications and a
 * parser. Each wrapper passes the single code argument, as a std::string, to a function of
 * health/sigtap.h. The parser repacks its result as CodeParts, and ToPython of a Result<CodeParts>
 * gives a five-int tuple or raises the error.
 */
#include "sigtap_functions.h"

#include <cstdint>
#include <string>
#include <tuple>

#include "callable.h"
#include "health/sigtap.h"

namespace zelnora::python {
namespace {

// Python receives the parts as a plain tuple (group, subgroup, form of
// organisation, procedure, check digit).
using CodeParts = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint16_t, std::uint8_t>;

// One parameter list serves all three functions, since each takes a single code.
static constexpr Parameter kCodeParameter[] = {{"code", true}};

PyObject* IsAmputationProcedure(PyObject*, PyObject* args, PyObject* kwargs) {
  return Invoke<std::string>({"is_amputation_procedure()", kCodeParameter}, args, kwargs,
                             [](const std::string& code) { return sigtap::IsAmputationProcedure(code); });
}

PyObject* IsDialysisProcedure(PyObject*, PyObject* args, PyObject* kwargs) {
  return Invoke<std::string>({"is_dialysis_procedure()", kCodeParameter}, args, kwargs,
                             [](const std::string& code) { return sigtap::IsDialysisProcedure(code); });
}

// Unlike the two checks, the parser's result is rebuilt as CodeParts inside the lambda, so Python
// never sees the ProcedureCode struct.
PyObject* ParseSigtapCode(PyObject*, PyObject* args, PyObject* kwargs) {
  return Invoke<std::string>({"parse_sigtap_code()", kCodeParameter}, args, kwargs,
                             [](const std::string& code) -> Result<CodeParts> {
                               const Result<sigtap::ProcedureCode> parsed = sigtap::ParseCode(code);
                               // A parse failure is passed on unchanged through Fail, keeping the
                               // parser's own error.
                               if (!parsed) return Fail(parsed.error());
                               // The field order here fixes the tuple order Python sees; each
                               // uint8 and uint16 part becomes a Python int.
                               return CodeParts{parsed->group, parsed->subgroup, parsed->form_of_organisation,
                                                parsed->procedure, parsed->check_digit};
                             });
}

}  // namespace

// The text before the dashes is the signature inspect reads, and METH_KEYWORDS makes CPython pass
// the kwargs dict to the wrapper.
const PyMethodDef kIsAmputationProcedure = {
    "is_amputation_procedure", WithKeywords(&IsAmputationProcedure), METH_VARARGS | METH_KEYWORDS,
    "is_amputation_procedure(code)\n--\n\n"
    "Verifica se um código do procedimento SIGTAP/SUS é uma amputação de membro."};

const PyMethodDef kIsDialysisProcedure = {
    "is_dialysis_procedure", WithKeywords(&IsDialysisProcedure), METH_VARARGS | METH_KEYWORDS,
    "is_dialysis_procedure(code)\n--\n\n"
    "Verifica se um código do procedimento SIGTAP/SUS é terapia renal substitutiva (diálise)."};

const PyMethodDef kParseSigtapCode = {
    "parse_sigtap_code", WithKeywords(&ParseSigtapCode), METH_VARARGS | METH_KEYWORDS,
    "parse_sigtap_code(code)\n--\n\n"
    "Faz parsing e validação estrutural de um código de procedimento SIGTAP de 10 dígitos."};

}  // namespace zelnora::python
