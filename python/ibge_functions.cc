/*
 * Binds two municipality-code helpers from the ibge namespace to Python. Invoke parses each
 * function's single string argument and returns the helper's result. One function computes a check
 * digit for a six-digit code, and the other harmonises a six- or seven-digit code to seven digits.
 */
#include "ibge_functions.h"

#include <string>

#include "callable.h"
#include "health/ibge.h"

namespace zelnora::python {
namespace {

PyObject* CalculateIbgeDv(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"code_6_digits", true}};
  return Invoke<std::string>({"calculate_ibge_dv()", kParameters}, args, kwargs,
                             [](const std::string& code) { return ibge::CalculateCheckDigit(code); });
}

PyObject* HarmonizeIbgeCode(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"raw_code", true}};
  return Invoke<std::string>({"harmonize_ibge_code()", kParameters}, args, kwargs,
                             [](const std::string& code) { return ibge::HarmonizeCode(code); });
}

}  // namespace

// METH_VARARGS | METH_KEYWORDS lets callers pass code_6_digits by position or by keyword.
const PyMethodDef kCalculateIbgeDv = {
    "calculate_ibge_dv", WithKeywords(&CalculateIbgeDv),
    METH_VARARGS | METH_KEYWORDS,
    "calculate_ibge_dv(code_6_digits)\n--\n\n"
    "Calcula o Dígito Verificador oficial do IBGE (Módulo 10 Luhn) para um código de 6 dígitos."};

const PyMethodDef kHarmonizeIbgeCode = {
    "harmonize_ibge_code", WithKeywords(&HarmonizeIbgeCode),
    METH_VARARGS | METH_KEYWORDS,
    "harmonize_ibge_code(raw_code)\n--\n\n"
    "Harmoniza um código municipal (de 6 ou 7 dígitos) para a representação canônica de 7 dígitos."};

}  // namespace zelnora::python
