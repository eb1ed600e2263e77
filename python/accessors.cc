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

constexpr std::uint16_t kDefaultYear = 2024;

/// The native value of every accessor: a strong reference to its `Engine`.
struct AccessorState {
  ObjectRef engine;
};

PyTypeObject* g_hospital_morbidity = nullptr;
PyTypeObject* g_vital_statistics = nullptr;
PyTypeObject* g_notifications = nullptr;
PyTypeObject* g_global_climate = nullptr;

const EngineState& EngineOf(PyObject* accessor) {
  return NativeOf<EngineState>(NativeOf<AccessorState>(accessor).engine.get());
}

PyObject* FetchHospitalMorbidity(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"jurisdiction"},   {"year"},      {"years"},      {"month"},
                                              {"harmonize_ibge"}, {"assign_h3"}, {"enrich_csap"}};
  return InvokeMethod<std::optional<std::string>, std::optional<std::uint16_t>,
                      std::optional<std::vector<std::uint16_t>>, std::optional<std::uint8_t>, Omittable<bool>,
                      std::optional<std::uint8_t>, Omittable<bool>>(
      self, g_hospital_morbidity, {"HospitalMorbidityAccessor.fetch()", kParameters}, args, kwargs,
      [](PyObject* receiver, std::optional<std::string> jurisdiction, std::optional<std::uint16_t> year,
         std::optional<std::vector<std::uint16_t>> years, std::optional<std::uint8_t> month,
         Omittable<bool> harmonize_ibge, std::optional<std::uint8_t> assign_h3, Omittable<bool> enrich_csap) {
        FetchRequest request = MakeRequest("datasus.sih", year.value_or(kDefaultYear), month, std::move(jurisdiction));
        const FetchSwitches switches{harmonize_ibge.value.value_or(true), assign_h3,
                                     enrich_csap.value.value_or(true)};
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
        const std::string system = ToUpperUnicode(source.value.value_or("SIM"));
        const char* source_id = system == "SIM" ? "datasus.sim" : system == "SINASC" ? "datasus.sinasc" : nullptr;
        if (source_id == nullptr) {
          RaiseValueError(fmt::format("Fonte vital desconhecida '{}'. Use 'SIM' ou 'SINASC'", system));
          return {};
        }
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
        TextMap filters;
        if (grid_type) filters.emplace("grid_type", std::move(*grid_type));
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
  PyMethodDef methods[2];
  PyTypeObject** type;
};

AccessorClass g_accessor_classes[] = {
    {"zelnora.HospitalMorbidityAccessor",
     "Acessor semântico para Morbidade Hospitalar do SUS (SIH-SUS / RD3).",
     {{"fetch", WithKeywords(&FetchHospitalMorbidity), METH_VARARGS | METH_KEYWORDS,
       "fetch($self, jurisdiction=None, year=None, years=None, month=None, harmonize_ibge=True, "
       "assign_h3=None, enrich_csap=True)\n--\n\n"
       "Ingestão e harmonização de AIH/SIH-SUS com suporte a anos múltiplos."}},
     &g_hospital_morbidity},
    {"zelnora.VitalStatisticsAccessor",
     "Acessor semântico para Estatísticas Vitais (SIM e SINASC).",
     {{"fetch", WithKeywords(&FetchVitalStatistics), METH_VARARGS | METH_KEYWORDS,
       "fetch($self, source=\"SIM\", jurisdiction=None, year=2024, month=None, harmonize_ibge=True, "
       "assign_h3=None)\n--\n\n"
       "Ingestão e harmonização de SIM (Mortalidade) ou SINASC (Nascidos Vivos)."}},
     &g_vital_statistics},
    {"zelnora.NotificationsAccessor",
     "Acessor semântico para Notificações de Agravos (SINAN).",
     {{"fetch", WithKeywords(&FetchNotifications), METH_VARARGS | METH_KEYWORDS,
       "fetch($self, disease=\"DENG\", jurisdiction=None, year=2024, month=None, harmonize_ibge=True, "
       "assign_h3=None)\n--\n\n"
       "Ingestão e harmonização de notificações epidemiológicas SINAN (ex: dengue, tuberculose)."}},
     &g_notifications},
    {"zelnora.GlobalClimateAccessor",
     "Acessor semântico para Reanálise Climática e Atmosférica Global (Copernicus ERA5).",
     {{"fetch_reanalysis", WithKeywords(&FetchReanalysis), METH_VARARGS | METH_KEYWORDS,
       "fetch_reanalysis($self, jurisdiction=None, year=2024, month=None, grid_type=None)\n--\n\n"
       "Ingestão de reanálise horária e diária ERA5 com suporte a malhas planetárias."}},
     &g_global_climate},
};

bool AddAccessorClass(PyObject* module, AccessorClass& accessor) {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(accessor.doc)},
      {Py_tp_new, reinterpret_cast<void*>(&RefuseConstruction)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&DeallocNativeObject<AccessorState>)},
      {Py_tp_methods, accessor.methods},
      {0, nullptr},
  };
  PyType_Spec spec = {accessor.name, sizeof(NativeObject<AccessorState>), 0, Py_TPFLAGS_DEFAULT, slots};
  *accessor.type = AddHeapType(module, &spec);
  return *accessor.type != nullptr;
}

ObjectRef NewAccessor(PyTypeObject* type, PyObject* engine) {
  return NewNativeObject(type, AccessorState{ObjectRef::Borrow(engine)});
}

}  // namespace

bool AddAccessorClasses(PyObject* module) {
  for (AccessorClass& accessor : g_accessor_classes) {
    if (!AddAccessorClass(module, accessor)) return false;
  }
  return true;
}

ObjectRef NewHospitalMorbidityAccessor(PyObject* engine) { return NewAccessor(g_hospital_morbidity, engine); }
ObjectRef NewVitalStatisticsAccessor(PyObject* engine) { return NewAccessor(g_vital_statistics, engine); }
ObjectRef NewNotificationsAccessor(PyObject* engine) { return NewAccessor(g_notifications, engine); }
ObjectRef NewGlobalClimateAccessor(PyObject* engine) { return NewAccessor(g_global_climate, engine); }

}  // namespace zelnora::python
