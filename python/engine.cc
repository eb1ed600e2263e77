/*
 * Defines the Python Engine heap type, whose instances hold an EngineState built at construction:
 * the engine core with its source registry, an asynchronous runtime, the cache directory and the
 * progress switch. Each method is a thin boundary: Invoke, InvokeMethod or InvokeNullary binds and
 * converts its arguments and checks the receiver against the registered type, then calls into the
 * fetch, describe, CSAP or ontology code. fetch and stream share one parameter list and one set of
 * defaults through a template that differs only in the function running the fetch. AddEngineClass
 * must run before any method is called, because the receiver checks compare against the type it
 * stores.
 */
#include "engine.h"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "accessors.h"
#include "callable.h"
#include "csap_evaluation.h"
#include "health/ontology.h"
#include "engine/engine_core.h"
#include "engine_state.h"
#include "errors.h"
#include "fetch_calls.h"
#include "fetch_many.h"
#include "fetch_stream.h"
#include "heap_types.h"
#include "native_object.h"
#include "record_batch_wrapper.h"
#include "source_description.h"
#include "version.h"

namespace zelnora::python {
namespace {

// Set by AddEngineClass; every method's receiver check reads it, and EngineType returns it.
PyTypeObject* g_type = nullptr;

// Used only when `year` is omitted. Because `year` is Omittable rather than optional, an explicit
// None is refused with a TypeError naming the argument.
constexpr std::uint16_t kDefaultYear = 2024;

// The runtime, the 26 sources and the shared infrastructure. Empty, with
// ValueError set, when a part cannot be built.
std::optional<EngineState> BuildEngineState(std::optional<std::string> cache_dir, bool progress) {
  // Starting the runtime is the only step checked here. Its error message is carried into the
  // ValueError text.
  auto runtime = AsyncRuntime::Start();
  if (!runtime) {
    RaiseValueError(fmt::format("Falha ao iniciar o runtime assíncrono: {}", runtime.error().message()));
    return std::nullopt;
  }
  return EngineState{MakeEngineCore(progress), std::move(*runtime), std::move(cache_dir), progress};
}

PyObject* NewEngine(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Neither parameter is required, so Engine() builds an engine with no cache directory and with
  // progress off.
  static constexpr Parameter kParameters[] = {{"cache_dir"}, {"progress"}};
  return Invoke<std::optional<std::string>, Omittable<bool>>(
      {"Engine()", kParameters}, args, kwargs,
      [type](std::optional<std::string> cache_dir, Omittable<bool> progress) -> ObjectRef {
        // `progress` defaults to False when omitted, and passing None for it is a TypeError. None
        // for `cache_dir`, by contrast, leaves it empty.
        auto state = BuildEngineState(std::move(cache_dir), progress.value.value_or(false));
        if (!state) return {};
        // On success, the state is moved into a new native object of `type`. If building the state
        // failed, null propagates with the ValueError pending.
        return NewNativeObject(type, std::move(*state));
      });
}

// Assumes `self` has already passed the receiver check; every caller reaches this only inside an
// Invoke* body.
const EngineState& StateOf(PyObject* self) { return NativeOf<EngineState>(self); }

// `fetch` and `stream` take the same arguments and differ in how they hand
// the batches over: `Run` starts the fetch and makes its result.
template <ObjectRef (*Run)(const EngineState&, FetchRequest, const FetchSwitches&)>
PyObject* FetchCall(const char* name, PyObject* self, PyObject* args, PyObject* kwargs) {
  // The eight parameters follow the docstring's signature order. Only source_id is required, so
  // fetch("datasus.sim", "SP", 2022) binds jurisdiction and year by position.
  static constexpr Parameter kParameters[] = {{"source_id", true}, {"jurisdiction"},   {"year"},
                                              {"month"},           {"harmonize_ibge"}, {"assign_h3"},
                                              {"enrich_csap"},     {"extra_filters"}};
  // This type list must match kParameters in length and order. When the counts differ, Invoke
  // raises an invariant violation before any binding takes place.
  return InvokeMethod<std::string, std::optional<std::string>, Omittable<std::uint16_t>, std::optional<std::uint8_t>,
                      Omittable<bool>, std::optional<std::uint8_t>, Omittable<bool>, std::optional<TextMap>>(
      self, g_type, {name, kParameters}, args, kwargs,
      [](PyObject* receiver, std::string source_id, std::optional<std::string> jurisdiction,
         Omittable<std::uint16_t> year, std::optional<std::uint8_t> month, Omittable<bool> harmonize_ibge,
         std::optional<std::uint8_t> assign_h3, Omittable<bool> enrich_csap, std::optional<TextMap> extra_filters) {
        // Omitted values are filled in here: year 2024, harmonize_ibge True, enrich_csap False and
        // extra_filters an empty map. jurisdiction, month and assign_h3 stay empty when omitted or
        // given as None.
        return Run(StateOf(receiver),
                   MakeRequest(std::move(source_id), year.value.value_or(kDefaultYear), month, std::move(jurisdiction),
                               std::move(extra_filters).value_or(TextMap{})),
                   FetchSwitches{harmonize_ibge.value.value_or(true), assign_h3, enrich_csap.value.value_or(false)});
      });
}

PyObject* Fetch(PyObject* self, PyObject* args, PyObject* kwargs) {
  // The name passed here becomes the display name used in call-shape and argument errors.
  return FetchCall<&FetchAndWrap>("Engine.fetch()", self, args, kwargs);
}

PyObject* Stream(PyObject* self, PyObject* args, PyObject* kwargs) {
  return FetchCall<&StartStreamingFetch>("Engine.stream()", self, args, kwargs);
}

PyObject* ReadFile(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Both arguments are required and must be str; the path goes on to ReadFileAndWrap exactly as
  // given.
  static constexpr Parameter kParameters[] = {{"path", true}, {"source_id", true}};
  return InvokeMethod<std::string, std::string>(
      self, g_type, {"Engine.read_file()", kParameters}, args, kwargs,
      [](PyObject* receiver, const std::string& path, const std::string& source_id) {
        return ReadFileAndWrap(StateOf(receiver), path, source_id);
      });
}

PyObject* ListSources(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return StateOf(receiver).core->registry.ids(); });
}

PyObject* Describe(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"source_id", true}};
  return InvokeMethod<std::string>(self, g_type, {"Engine.describe()", kParameters}, args, kwargs,
                                   [](PyObject* receiver, const std::string& source_id) -> ObjectRef {
                                     // Find returns either the source or an error. For an unknown
                                     // id, that error is raised through RaiseCoreError and null is
                                     // returned.
                                     auto source = StateOf(receiver).core->registry.Find(source_id);
                                     if (!source) {
                                       RaiseCoreError(source.error());
                                       return {};
                                     }
                                     // The successful result holds a pointer to the source, hence
                                     // the double dereference.
                                     return DescribeSource(**source);
                                   });
}

PyObject* SourceCount(PyObject* self, PyObject*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return StateOf(receiver).core->registry.size(); });
}

PyObject* Version(PyObject* self, PyObject*) {
  // Uses no engine state, but InvokeNullary still checks the receiver, so it cannot be called
  // through a foreign object.
  return InvokeNullary(self, g_type, [](PyObject*) { return std::string(kVersion); });
}

PyObject* EvaluateCsap(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Omitting reference_population or passing None leaves it empty, and the rate is then left out
  // of the result.
  static constexpr Parameter kParameters[] = {{"wrapper", true}, {"reference_population"}};
  return InvokeMethod<WrapperArgument, std::optional<std::uint64_t>>(
      self, g_type, {"Engine.evaluate_csap()", kParameters}, args, kwargs,
      [](PyObject*, const WrapperArgument& wrapper, std::optional<std::uint64_t> reference_population) {
        // The receiver is unused here; the metrics depend only on the converted batch and the
        // population.
        return EvaluateCsapAsDict(*wrapper.batch, reference_population);
      });
}

PyObject* ValidateBiologicalConsistency(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"icd10", true}, {"sex", true}, {"age_years", true}};
  // age_years converts as a uint16, so a bool, a negative age or an age above 65535 is refused
  // before the ontology check runs.
  return InvokeMethod<std::string, std::string, std::uint16_t>(
      self, g_type, {"Engine.validate_biological_consistency()", kParameters}, args, kwargs,
      [](PyObject*, const std::string& icd10, const std::string& sex, std::uint16_t age_years) -> Result<bool> {
        // A failed status becomes a Result error, which the boundary turns into ValueError. A
        // consistent triple returns True, so this method never returns False.
        const Status consistent = ontology::ValidateBiologicalConsistency(icd10, sex, age_years);
        if (!consistent) return Fail(consistent.error());
        return true;
      });
}

// Instantiated once per accessor constructor, and each property read calls NewAccessor on the
// receiver after the receiver check.
template <ObjectRef (*NewAccessor)(PyObject*)>
PyObject* AccessorProperty(PyObject* self, void*) {
  return InvokeNullary(self, g_type, [](PyObject* receiver) { return NewAccessor(receiver); });
}

// The table ends with an all-null entry, as CPython requires. The "$self" in each docstring
// signature marks the receiver for introspection.
PyMethodDef g_methods[] = {
    {"list_sources", &ListSources, METH_NOARGS,
     "list_sources($self)\n--\n\nRetorna a lista de identificadores das fontes registradas (por exemplo "
     "\"datasus.sim\"); describe(source_id) diz o que cada uma aceita."},
    {"describe", WithKeywords(&Describe), METH_VARARGS | METH_KEYWORDS,
     "describe($self, source_id)\n--\n\n"
     "Descreve uma fonte: o que ela publica e o que um pedido a ela pode conter.\n\n"
     "Parâmetros:\n"
     "  source_id: identificador da fonte, um dos de list_sources(), por exemplo \"datasus.sih\".\n\n"
     "Retorna um dict com: id, name, publisher, periodicity, spatial_granularity, coverage; years (primeiro e "
     "último ano publicados, os aceitos por fetch); monthly (True quando a fonte publica um arquivo por mês e "
     "aceita month); jurisdictions (as siglas aceitas em jurisdiction; vazio quando a fonte não separa por "
     "jurisdição); default_jurisdiction; extra_filters (cada chave aceita em extra_filters com seu padrão e "
     "significado); example_location (o arquivo de um pedido de exemplo); schema (um pyarrow.Schema, ou uma "
     "lista de campos sem pyarrow).\n\n"
     "Erros: NotFoundError quando a fonte não está registrada."},
    {"source_count", &SourceCount, METH_NOARGS,
     "source_count($self)\n--\n\nRetorna o número total de fontes registradas."},
    {"fetch", WithKeywords(&Fetch), METH_VARARGS | METH_KEYWORDS,
     "fetch($self, source_id, jurisdiction=None, year=2024, month=None, harmonize_ibge=True, assign_h3=None, "
     "enrich_csap=False, extra_filters=None)\n--\n\n"
     "Baixa os dados de uma fonte, decodifica-os e devolve-os como um RecordBatchWrapper (to_polars(), "
     "to_pandas(), to_pyarrow()).\n\n"
     "Parâmetros:\n"
     "  source_id: identificador da fonte, por exemplo \"datasus.sim\"; veja list_sources() e describe().\n"
     "  jurisdiction: sigla da UF (\"SP\"; espaços em volta e minúsculas são aceitos) ou \"BR\" para o país "
     "inteiro; None usa o padrão da fonte. Fontes globais usam o código do país (\"BRA\").\n"
     "  year: ano dos dados, dentro da cobertura da fonte (describe(source_id)[\"years\"]).\n"
     "  month: mês de 1 a 12, só para fontes mensais (SIH, SIA, CNES, PNAD); None: todos os meses do ano, em ordem (meses ainda não publicados no fim do ano mais recente ficam de fora com um MissingFilesWarning).\n"
     "  harmonize_ibge: True (padrão) converte os códigos de município para os 7 dígitos do IBGE (nulo quando o "
     "código não nomeia município); False os mantém como o publicador os escreveu, e a busca não usa o cache.\n"
     "  assign_h3: resolução H3 (0 a 15) pedida para as células; as buscas feitas pelo Python ainda não indicam "
     "colunas de coordenadas, então nenhuma célula é calculada.\n"
     "  enrich_csap: True acrescenta as colunas CSAP (Portaria SAS/MS 221/2008) aos lotes com diagnóstico "
     "principal.\n"
     "  extra_filters: dict de filtros da fonte, por exemplo {\"disease\": \"ZIKA\"} no SINAN; chaves aceitas em "
     "describe(source_id)[\"extra_filters\"].\n\n"
     "Exemplo: Engine().fetch(\"datasus.sim\", \"SP\", 2022).to_polars()\n\n"
     "Erros (todos ValueError): ValidationError para um argumento inválido, antes de qualquer acesso à rede; "
     "NotFoundError quando nenhum servidor tem o arquivo; SourceUnavailableError quando os servidores não "
     "respondem; DecompressionError ou DecodingError para um arquivo corrompido."},
    {"stream", WithKeywords(&Stream), METH_VARARGS | METH_KEYWORDS,
     "stream($self, source_id, jurisdiction=None, year=2024, month=None, harmonize_ibge=True, assign_h3=None, "
     "enrich_csap=False, extra_filters=None)\n--\n\n"
     "Como fetch, mas entrega os lotes à medida que são baixados e decodificados, com memória limitada: "
     "retorna um RecordBatchStream para pyarrow.RecordBatchReader.from_stream, polars ou DuckDB."},
    {"read_file", WithKeywords(&ReadFile), METH_VARARGS | METH_KEYWORDS,
     "read_file($self, path, source_id)\n--\n\n"
     "Lê um arquivo .dbc ou .dbf local de uma fonte e o mapeia no schema canônico dela, como se tivesse sido "
     "baixado, com o manifesto FAIR que nomeia o arquivo."},
    {"fetch_many", WithKeywords(&EngineFetchMany), METH_VARARGS | METH_KEYWORDS, kFetchManyDoc},
    {"evaluate_csap", WithKeywords(&EvaluateCsap), METH_VARARGS | METH_KEYWORDS,
     "evaluate_csap($self, wrapper, reference_population=None)\n--\n\n"
     "Calcula as métricas de internações por condições sensíveis à atenção primária (CSAP).\n\n"
     "Parâmetros:\n"
     "  wrapper: as internações, um RecordBatchWrapper ou qualquer objeto que exporte Arrow (__arrow_c_stream__ "
     "ou __arrow_c_array__): uma pyarrow.Table, um DataFrame do polars, várias buscas unidas.\n"
     "  reference_population: população de referência para a taxa por 10 mil habitantes; None omite a taxa.\n\n"
     "Retorna um dict com total_admissions, csap_admissions, csap_proportion, total_cost, avoidable_cost, "
     "avoidable_cost_proportion, avoidable_days e csap_rate_per_10k."},
    {"validate_biological_consistency", WithKeywords(&ValidateBiologicalConsistency), METH_VARARGS | METH_KEYWORDS,
     "validate_biological_consistency($self, icd10, sex, age_years)\n--\n\n"
     "Valida a consistência biológica de um diagnóstico com o sexo e a idade do paciente.\n\n"
     "Parâmetros:\n"
     "  icd10: código CID-10 do diagnóstico, por exemplo \"O80\".\n"
     "  sex: sexo do paciente, \"M\" ou \"F\".\n"
     "  age_years: idade em anos completos.\n\n"
     "Retorna True quando consistente; levanta ValidationError dizendo a inconsistência."},
    {"version", &Version, METH_NOARGS, "version($self)\n--\n\nRetorna a versão do motor analítico."},
    {nullptr, nullptr, 0, nullptr},
};

// These entries have getters only, with null setters, so assigning any of these attributes raises
// AttributeError.
PyGetSetDef g_properties[] = {
    {"hospital_morbidity", &AccessorProperty<&NewHospitalMorbidityAccessor>, nullptr,
     "Acessor especializado para Morbidade Hospitalar do SUS (SIH-SUS).", nullptr},
    {"vital_statistics", &AccessorProperty<&NewVitalStatisticsAccessor>, nullptr,
     "Acessor especializado para Estatísticas Vitais (SIM e SINASC).", nullptr},
    {"notifications", &AccessorProperty<&NewNotificationsAccessor>, nullptr,
     "Acessor especializado para Notificações de Agravos Epidemiológicos (SINAN).", nullptr},
    {"global_climate", &AccessorProperty<&NewGlobalClimateAccessor>, nullptr,
     "Acessor especializado para Reanálise Climática e Variáveis Ambientais (Copernicus ERA5).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Py_tp_new routes Engine(...) through argument binding in NewEngine, and Py_tp_dealloc destroys
// the EngineState that NewEngine stored.
PyType_Slot g_slots[] = {
    {Py_tp_doc, const_cast<char*>(
                    "Engine(cache_dir=None, progress=False)\n--\n\n"
                    "Motor do Zelnora: busca dados das 26 fontes públicas registradas (list_sources(), describe()).\n\n"
                    "Parâmetros:\n"
                    "  cache_dir: pasta do cache local; cada busca guarda ali uma cópia (snapshot) e, quando "
                    "nenhum servidor responde, a cópia mais recente do mesmo pedido é servida com um "
                    "StaleDataWarning. None: sem cache.\n"
                    "  progress: True mostra o andamento dos downloads e das tentativas em espelhos na saída de "
                    "erro padrão; essas tentativas vão sempre para o logger \"zelnora\" (nível INFO).")},
    {Py_tp_new, reinterpret_cast<void*>(&NewEngine)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&DeallocNativeObject<EngineState>)},
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_properties},
    {0, nullptr},
};

// The instance size covers the native object holding EngineState. Without Py_TPFLAGS_BASETYPE,
// Engine cannot be subclassed from Python.
PyType_Spec g_spec = {"zelnora.Engine", sizeof(NativeObject<EngineState>), 0, Py_TPFLAGS_DEFAULT, g_slots};

}  // namespace

bool AddEngineClass(PyObject* module) {
  g_type = AddHeapType(module, &g_spec);
  // Reports failure when the type cannot be created or when reordering the methods fails; the
  // reordering runs only once the type exists.
  return g_type != nullptr && MoveMethodsAfterProperties(g_type, g_methods);
}

// Null until AddEngineClass has created the type.
PyTypeObject* EngineType() { return g_type; }

}  // namespace zelnora::python
