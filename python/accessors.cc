/*
 * Defines four Python classes that give an `Engine` typed fetch methods over fixed data sources.
 * All four share one native layout, `AccessorState`, which holds a strong reference to the engine.
 * `AddAccessorClasses` builds the classes from the `g_accessor_classes` table and stores each
 * created type in a global pointer, which the method bodies and the `New...Accessor` factories
 * then read. Each method binds its Python arguments through `InvokeMethod` and fills in defaults.
 * It then builds a `FetchRequest` with `MakeRequest` for a fixed source id and hands it to
 * `FetchAndWrap`, together with the engine found through `EngineOf`.
 */
#include "accessors.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "callable.h"
#include "base/unicode_text.h"
#include "engine_state.h"
#include "errors.h"
#include "fetch_calls.h"
#include "heap_types.h"
#include "native_object.h"

namespace zelnora::python {
namespace {

// Year used by every accessor when `year` is omitted or None; the docstrings below state the same
// year, so they must change along with this value.
constexpr std::uint16_t kDefaultYear = 2024;

/// The native value of every accessor: a strong reference to its `Engine`.
struct AccessorState {
  // Keeps the engine alive for as long as the accessor exists; `EngineOf` reaches the engine's
  // native state through this reference.
  ObjectRef engine;
};

// Each pointer is null until `AddAccessorClasses` fills it. Methods pass it to `InvokeMethod`, and
// factories create objects of that type.
PyTypeObject* g_hospital_morbidity = nullptr;
PyTypeObject* g_vital_statistics = nullptr;
PyTypeObject* g_notifications = nullptr;
PyTypeObject* g_global_climate = nullptr;

// Two native lookups: the accessor's state gives the engine object, and the engine's native value
// is its `EngineState`. The returned reference stays valid while the accessor holds the engine.
const EngineState& EngineOf(PyObject* accessor) {
  return NativeOf<EngineState>(NativeOf<AccessorState>(accessor).engine.get());
}

PyObject* FetchHospitalMorbidity(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Seven names, in the same order as the seven types in the template list and the lambda's
  // parameters after the receiver; a positional argument binds by this index.
  static constexpr Parameter kParameters[] = {{"jurisdiction"},   {"year"},      {"years"},      {"month"},
                                              {"harmonize_ibge"}, {"assign_h3"}, {"enrich_csap"}};
  return InvokeMethod<std::optional<std::string>, std::optional<std::uint16_t>,
                      std::optional<std::vector<std::uint16_t>>, std::optional<std::uint8_t>, Omittable<bool>,
                      std::optional<std::uint8_t>, Omittable<bool>>(
      self, g_hospital_morbidity, {"HospitalMorbidityAccessor.fetch()", kParameters}, args, kwargs,
      [](PyObject* receiver, std::optional<std::string> jurisdiction, std::optional<std::uint16_t> year,
         std::optional<std::vector<std::uint16_t>> years, std::optional<std::uint8_t> month,
         Omittable<bool> harmonize_ibge, std::optional<std::uint8_t> assign_h3, Omittable<bool> enrich_csap) {
        // With `year` None or omitted the request asks for 2024. Month and jurisdiction are passed
        // through as given, None included.
        FetchRequest request = MakeRequest("datasus.sih", year.value_or(kDefaultYear), month, std::move(jurisdiction));
        // `harmonize_ibge` and `enrich_csap` default to true when not passed; `assign_h3` passes
        // through unchanged.
        const FetchSwitches switches{harmonize_ibge.value.value_or(true), assign_h3,
                                     enrich_csap.value.value_or(true)};
        // An absent or empty `years` list falls back to the single-year fetch. Otherwise, for
        // years=[2021, 2022], each year is fetched and the results are joined, and a failed join
        // is reported after `kSihConcatenationFailure`.
        if (!years || years->empty()) return FetchAndWrap(EngineOf(receiver), std::move(request), switches);
        return FetchYearsAndWrap(EngineOf(receiver), std::move(request), switches, *years,
                                 kSihConcatenationFailure);
      });
}

PyObject* FetchVitalStatistics(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"source"}, {"jurisdiction"},   {"year"},
                                              {"month"},  {"harmonize_ibge"}, {"assign_h3"}};
  return InvokeMethod<Omittable<std::string>, std::optional<std::string>, Omittable<std::uint16_t>,
                      std::optional<std::uint8_t>, Omittable<bool>, std::optional<std::uint8_t>>(
      self, g_vital_statistics, {"VitalStatisticsAccessor.fetch()", kParameters}, args, kwargs,
      [](PyObject* receiver, Omittable<std::string> source, std::optional<std::string> jurisdiction,
         Omittable<std::uint16_t> year, std::optional<std::uint8_t> month, Omittable<bool> harmonize_ibge,
         std::optional<std::uint8_t> assign_h3) -> ObjectRef {
        // The name is uppercased before matching, so "sinasc" and "Sinasc" both select
        // datasus.sinasc; an omitted source means SIM.
        const std::string system = ToUpperUnicode(source.value.value_or("SIM"));
        const char* source_id = system == "SIM" ? "datasus.sim" : system == "SINASC" ? "datasus.sinasc" : nullptr;
        // Any other name raises ValidationError and returns an empty reference, leaving the Python
        // error set.
        if (source_id == nullptr) {
          RaiseValidationError(fmt::format("Fonte vital desconhecida '{}'. Use 'SIM' ou 'SINASC'", system));
          return {};
        }
        // CSAP enrichment does not apply to vital statistics, so the switch is always false here.
        return FetchAndWrap(EngineOf(receiver),
                            MakeRequest(source_id, year.value.value_or(kDefaultYear), month, std::move(jurisdiction)),
                            FetchSwitches{harmonize_ibge.value.value_or(true), assign_h3, false});
      });
}

PyObject* FetchNotifications(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"disease"}, {"jurisdiction"},   {"year"},
                                              {"month"},   {"harmonize_ibge"}, {"assign_h3"}};
  return InvokeMethod<Omittable<std::string>, std::optional<std::string>, Omittable<std::uint16_t>,
                      std::optional<std::uint8_t>, Omittable<bool>, std::optional<std::uint8_t>>(
      self, g_notifications, {"NotificationsAccessor.fetch()", kParameters}, args, kwargs,
      [](PyObject* receiver, Omittable<std::string> disease, std::optional<std::string> jurisdiction,
         Omittable<std::uint16_t> year, std::optional<std::uint8_t> month, Omittable<bool> harmonize_ibge,
         std::optional<std::uint8_t> assign_h3) {
        // The disease code goes into the request's filters under "disease" (DENG when omitted);
        // unlike `source` above, it is not case-folded.
        return FetchAndWrap(EngineOf(receiver),
                            MakeRequest("datasus.sinan", year.value.value_or(kDefaultYear), month,
                                        std::move(jurisdiction), {{"disease", disease.value.value_or("DENG")}}),
                            FetchSwitches{harmonize_ibge.value.value_or(true), assign_h3, false});
      });
}

PyObject* FetchReanalysis(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"jurisdiction"}, {"year"}, {"month"}, {"grid_type"}};
  return InvokeMethod<std::optional<std::string>, Omittable<std::uint16_t>, std::optional<std::uint8_t>,
                      std::optional<std::string>>(
      self, g_global_climate, {"GlobalClimateAccessor.fetch_reanalysis()", kParameters}, args, kwargs,
      [](PyObject* receiver, std::optional<std::string> jurisdiction, Omittable<std::uint16_t> year,
         std::optional<std::uint8_t> month, std::optional<std::string> grid_type) {
        // Filters stay empty unless `grid_type` is given, so an unset `grid_type` sends no filter
        // at all.
        TextMap filters;
        if (grid_type) filters.emplace("grid_type", std::move(*grid_type));
        // Every switch is off for the climate source: no IBGE harmonisation, no H3, no CSAP.
        return FetchAndWrap(EngineOf(receiver),
                            MakeRequest("global.copernicus_era5", year.value.value_or(kDefaultYear), month,
                                        std::move(jurisdiction), std::move(filters)),
                            FetchSwitches{false, std::nullopt, false});
      });
}

// The four classes share their layout and differ in name, docstring and
// their one method, each followed by the table's closing entry.
struct AccessorClass {
  const char* name;
  const char* doc;
  // One method entry followed by the closing entry; each initialiser gives only the first, so the
  // second is value-initialised to all zeros.
  PyMethodDef methods[2];
  // Where `AddAccessorClass` stores the created type: one of the global pointers above.
  PyTypeObject** type;
};

// Classes are added to the module in this order. The table is a mutable global because each type's
// slots point into its `methods` array, which must live as long as the type.
AccessorClass g_accessor_classes[] = {
    {"zelnora.HospitalMorbidityAccessor",
     "Acessor semântico para Morbidade Hospitalar do SUS (SIH-SUS / RD3).",
     {{"fetch", WithKeywords(&FetchHospitalMorbidity), METH_VARARGS | METH_KEYWORDS,
       "fetch($self, jurisdiction=None, year=None, years=None, month=None, harmonize_ibge=True, "
       "assign_h3=None, enrich_csap=True)\n--\n\n"
       "Busca as internações (AIH) do SIH-SUS de um mês, em um ou vários anos unidos em ordem.\n\n"
       "Parâmetros:\n"
       "  jurisdiction: sigla da UF (\"SP\"; espaços e minúsculas são aceitos) ou \"BR\"; None usa \"BR\".\n"
       "  year: ano dos dados (1998 a 2024); None usa 2024.\n"
       "  years: lista de anos buscados um após o outro e unidos em ordem; substitui year.\n"
       "  month: mês de 1 a 12; None usa janeiro.\n"
       "  harmonize_ibge: True (padrão) converte os códigos de município para os 7 dígitos do IBGE; False os "
       "mantém como o publicador os escreveu.\n"
       "  assign_h3: resolução H3 pedida; ainda sem efeito nas buscas feitas pelo Python.\n"
       "  enrich_csap: True (padrão) acrescenta as colunas CSAP (Portaria SAS/MS 221/2008).\n\n"
       "Exemplo: Engine().hospital_morbidity.fetch(\"SP\", years=[2021, 2022], month=1)"}},
     &g_hospital_morbidity},
    {"zelnora.VitalStatisticsAccessor",
     "Acessor semântico para Estatísticas Vitais (SIM e SINASC).",
     {{"fetch", WithKeywords(&FetchVitalStatistics), METH_VARARGS | METH_KEYWORDS,
       "fetch($self, source=\"SIM\", jurisdiction=None, year=2024, month=None, harmonize_ibge=True, "
       "assign_h3=None)\n--\n\n"
       "Busca um ano de óbitos (SIM) ou de nascidos vivos (SINASC).\n\n"
       "Parâmetros:\n"
       "  source: \"SIM\" (óbitos) ou \"SINASC\" (nascidos vivos), em qualquer caixa.\n"
       "  jurisdiction: sigla da UF (\"SP\"; espaços e minúsculas são aceitos) ou \"BR\"; None usa \"BR\".\n"
       "  year: ano dos dados (SIM: 1979 a 2024; SINASC: 1994 a 2024).\n"
       "  month: não informe: os arquivos são anuais (um mês é recusado com ValidationError).\n"
       "  harmonize_ibge: True (padrão) converte os códigos de município para os 7 dígitos do IBGE; False os "
       "mantém como o publicador os escreveu.\n"
       "  assign_h3: resolução H3 pedida; ainda sem efeito nas buscas feitas pelo Python.\n\n"
       "Exemplo: Engine().vital_statistics.fetch(\"SIM\", \"SP\", 2022)"}},
     &g_vital_statistics},
    {"zelnora.NotificationsAccessor",
     "Acessor semântico para Notificações de Agravos (SINAN).",
     {{"fetch", WithKeywords(&FetchNotifications), METH_VARARGS | METH_KEYWORDS,
       "fetch($self, disease=\"DENG\", jurisdiction=None, year=2024, month=None, harmonize_ibge=True, "
       "assign_h3=None)\n--\n\n"
       "Busca um ano de notificações de um agravo no SINAN (preliminares ou finais, onde o DATASUS as "
       "guardar).\n\n"
       "Parâmetros:\n"
       "  disease: código do agravo, prefixo do arquivo (DENG dengue, CHIK chikungunya, ZIKA zika, TUBE "
       "tuberculose...).\n"
       "  jurisdiction: sigla da UF (\"SP\"; espaços e minúsculas são aceitos) ou \"BR\"; None usa \"BR\".\n"
       "  year: ano dos dados (1998 a 2026).\n"
       "  month: não informe: os arquivos são anuais (um mês é recusado com ValidationError).\n"
       "  harmonize_ibge: True (padrão) converte os códigos de município para os 7 dígitos do IBGE; False os "
       "mantém como o publicador os escreveu.\n"
       "  assign_h3: resolução H3 pedida; ainda sem efeito nas buscas feitas pelo Python.\n\n"
       "Exemplo: Engine().notifications.fetch(\"ZIKA\", \"BR\", 2023)"}},
     &g_notifications},
    {"zelnora.GlobalClimateAccessor",
     "Acessor semântico para Reanálise Climática e Atmosférica Global (Copernicus ERA5).",
     {{"fetch_reanalysis", WithKeywords(&FetchReanalysis), METH_VARARGS | METH_KEYWORDS,
       "fetch_reanalysis($self, jurisdiction=None, year=2024, month=None, grid_type=None)\n--\n\n"
       "Busca um ano da reanálise climática ERA5-Land (Copernicus), publicada por https: sem uma cópia no cache "
       "local, a busca termina em SourceUnavailableError.\n\n"
       "Parâmetros:\n"
       "  jurisdiction: não informe: o arquivo cobre o mundo todo (uma jurisdição é recusada).\n"
       "  year: ano dos dados (1950 a 2026).\n"
       "  month: não informe: os arquivos são anuais (um mês é recusado).\n"
       "  grid_type: não informe: a fonte não lê filtros (um valor é recusado com ValidationError)."}},
     &g_global_climate},
};

// Builds a heap type from one table entry. `RefuseConstruction` is its tp_new, so objects come
// only from the factories below. Deallocation goes through `DeallocNativeObject<AccessorState>`,
// which matches the layout `NewAccessor` creates.
bool AddAccessorClass(PyObject* module, AccessorClass& accessor) {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(accessor.doc)},
      {Py_tp_new, reinterpret_cast<void*>(&RefuseConstruction)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&DeallocNativeObject<AccessorState>)},
      {Py_tp_methods, accessor.methods},
      {0, nullptr},
  };
  // The basic size is the native wrapper around `AccessorState` with no item size. Because
  // `Py_TPFLAGS_BASETYPE` is absent from the flags, Python code cannot subclass these types.
  PyType_Spec spec = {accessor.name, sizeof(NativeObject<AccessorState>), 0, Py_TPFLAGS_DEFAULT, slots};
  *accessor.type = AddHeapType(module, &spec);
  return *accessor.type != nullptr;
}

// The accessor takes its own reference to `engine`, so the engine outlives every accessor made
// from it.
ObjectRef NewAccessor(PyTypeObject* type, PyObject* engine) {
  return NewNativeObject(type, AccessorState{ObjectRef::Borrow(engine)});
}

}  // namespace

// Stops at the first class that fails; classes added before it stay in the module, and their type
// pointers stay set.
bool AddAccessorClasses(PyObject* module) {
  for (AccessorClass& accessor : g_accessor_classes) {
    if (!AddAccessorClass(module, accessor)) return false;
  }
  return true;
}

// Each factory uses its type pointer as it stands, so `AddAccessorClasses` must have succeeded
// before any factory is called.
ObjectRef NewHospitalMorbidityAccessor(PyObject* engine) { return NewAccessor(g_hospital_morbidity, engine); }
ObjectRef NewVitalStatisticsAccessor(PyObject* engine) { return NewAccessor(g_vital_statistics, engine); }
ObjectRef NewNotificationsAccessor(PyObject* engine) { return NewAccessor(g_notifications, engine); }
ObjectRef NewGlobalClimateAccessor(PyObject* engine) { return NewAccessor(g_global_climate, engine); }

}  // namespace zelnora::python
