/*
 * Exposes three epidemiological measures to Python: years of potential life lost over a list of
 * death ages, its rate per population, and a return on investment. Each function lists its
 * parameters, lets Invoke convert the arguments, and forwards them to the epidemiology namespace.
 */
#include "measures_functions.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "callable.h"
#include "health/epidemiology.h"

namespace zelnora::python {
namespace {

PyObject* ComputeApvp(PyObject*, PyObject* args, PyObject* kwargs) {
  // cutoff_age is optional. When it is omitted, an empty optional is passed on and ComputeApvp
  // decides the cutoff.
  static constexpr Parameter kParameters[] = {{"ages", true}, {"cutoff_age"}};
  return Invoke<std::vector<std::uint16_t>, std::optional<std::uint16_t>>(
      {"compute_apvp()", kParameters}, args, kwargs,
      [](const std::vector<std::uint16_t>& ages, std::optional<std::uint16_t> cutoff_age) {
        return epidemiology::ComputeApvp(ages, cutoff_age);
      });
}

PyObject* ComputeApvpRate(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"total_apvp", true}, {"population", true}};
  // The function pointer goes straight to Invoke, so its parameters must accept the two listed
  // std::uint64_t values in this order.
  return Invoke<std::uint64_t, std::uint64_t>({"compute_apvp_rate()", kParameters}, args, kwargs,
                                              &epidemiology::ComputeApvpRate);
}

PyObject* ComputeRoi(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {
      {"avoidable_cost", true}, {"investment", true}, {"attributable_fraction", true}};
  // The three arguments are converted to double in the order avoidable_cost, investment,
  // attributable_fraction, which is the order ComputeRoi receives them.
  return Invoke<double, double, double>({"compute_roi()", kParameters}, args, kwargs, &epidemiology::ComputeRoi);
}

}  // namespace

const PyMethodDef kComputeApvp = {
    "compute_apvp", WithKeywords(&ComputeApvp), METH_VARARGS | METH_KEYWORDS,
    "compute_apvp(ages, cutoff_age=None)\n--\n\n"
    "Calcula Anos Potenciais de Vida Perdidos (APVP / YLL) para um conjunto de idades de óbito."};

const PyMethodDef kComputeApvpRate = {
    "compute_apvp_rate", WithKeywords(&ComputeApvpRate), METH_VARARGS | METH_KEYWORDS,
    "compute_apvp_rate(total_apvp, population)\n--\n\n"
    "Calcula a taxa padronizada de APVP por habitante."};

const PyMethodDef kComputeRoi = {
    "compute_roi", WithKeywords(&ComputeRoi), METH_VARARGS | METH_KEYWORDS,
    "compute_roi(avoidable_cost, investment, attributable_fraction)\n--\n\n"
    "Calcula o Retorno sobre Investimento (ROI) em Saúde Coletiva na Atenção Primária."};

}  // namespace zelnora::python
