/*
 * Implements Engine.fetch_many. It converts the Python arguments and checks every one before any
 * download. It then plans one file per state, year and, for monthly sources, month, and hands that
 * plan to the many-file runner. OneOrMany lets each list argument also take a single value. The
 * run goes to FetchFilesIntoDataset when output is given and to FetchFilesAndWrap otherwise;
 * EngineFetchMany is the callable the Engine type exposes.
 */
#include "fetch_many.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "callable.h"
#include "engine.h"
#include "engine/file_plan.h"
#include "engine/many_files.h"
#include "file_runs.h"
#include "native_object.h"

namespace zelnora::python {

/// One value, or a list (any sequence, a `range` too) of them.
template <typename T>
struct OneOrMany {
  // Kept in the order given; a single value becomes a one-element list.
  std::vector<T> values;
};

template <typename T>
struct Converter<OneOrMany<T>> {
  static bool Convert(PyObject* object, OneOrMany<T>* out) {
    // Only a str (for string lists) or an int (for numeric lists) counts as one value; anything
    // else is converted as a sequence. Example: years=2022 gives {2022}, and years=range(2020,
    // 2023) gives {2020, 2021, 2022}.
    const bool single = std::is_same_v<T, std::string> ? PyUnicode_Check(object) != 0 : PyLong_Check(object) != 0;
    if (!single) return Converter<std::vector<T>>::Convert(object, &out->values);
    T value;
    if (!Converter<T>::Convert(object, &value)) return false;
    out->values = {std::move(value)};
    return true;
  }
};

namespace {

// Three results: false for None or "error", true for "skip", and nullopt, with ValueError set, for
// any other text.
std::optional<bool> SkipMissing(const std::optional<std::string>& on_missing) {
  if (!on_missing || *on_missing == "error") return false;
  if (*on_missing == "skip") return true;
  RaiseValueError(fmt::format(
      "on_missing='{}' inválido: use \"error\" (padrão: um NotFoundError ao final, listando os arquivos ausentes) "
      "ou \"skip\" (um aviso, e os demais arquivos).",
      *on_missing));
  return std::nullopt;
}

std::string JoinedStates(const std::vector<std::string>& states) {
  std::string joined;
  // Example: {"SP", "RJ"} becomes "SP,RJ", with no comma before the first state.
  for (const std::string& state : states) joined += joined.empty() ? state : "," + state;
  return joined;
}

ObjectRef FetchMany(PyObject* self, std::string source_id, OneOrMany<std::string> jurisdictions,
                    OneOrMany<std::uint16_t> years, std::optional<OneOrMany<std::uint8_t>> months,
                    std::optional<TextMap> extra_filters, Omittable<std::uint8_t> parallel,
                    std::optional<std::string> output, std::optional<std::string> on_missing,
                    Omittable<bool> harmonize_ibge, Omittable<bool> enrich_csap, std::optional<bool> progress) {
  const EngineState& engine = NativeOf<EngineState>(self);
  // Each check below raises and returns on failure, so nothing is planned or downloaded with a bad
  // argument.
  auto source = engine.core->registry.Find(source_id);
  if (!source) {
    RaiseCoreError(source.error());
    return {};
  }
  Result<std::vector<std::string>> states = StatesAsked(jurisdictions.values, "jurisdictions");
  if (!states) {
    RaiseCoreError(states.error());
    return {};
  }
  if (Status checked = CheckYears(years.values, "years"); !checked) {
    RaiseCoreError(checked.error());
    return {};
  }
  std::optional<bool> skip_missing = SkipMissing(on_missing);
  if (!skip_missing) return {};
  // An omitted parallel takes the default, and the range check applies to explicit and default
  // values alike.
  const std::size_t workers = parallel.value.value_or(kDefaultParallelFiles);
  if (workers < kMinParallelFiles || workers > kMaxParallelFiles) {
    RaiseValueError(fmt::format("parallel={} inválido: use de {} a {} downloads simultâneos.", workers,
                                kMinParallelFiles, kMaxParallelFiles));
    return {};
  }

  FileRun run;
  run.parallel = workers;
  run.skip_missing = *skip_missing;
  run.file_columns = true;
  // progress=None follows the engine's own setting.
  run.progress_line = progress.value_or(engine.progress);
  // The base request holds the first year and no state or month; PlanFiles receives the full
  // state, year and month lists.
  FetchRequest base = MakeRequest(source_id, years.values.front(), std::nullopt, std::nullopt,
                                  std::move(extra_filters).value_or(TextMap{}));
  base.harmonize_ibge = harmonize_ibge.value.value_or(true);
  const bool monthly = (*source)->request_shape().monthly;
  // Stays empty for a yearly source.
  std::vector<std::uint8_t> month_list;
  if (months) {
    // A yearly source publishes one file per year, so months there is an argument error rather
    // than an ignored value.
    if (!monthly) {
      RaiseValueError(fmt::format(
          "a fonte '{}' publica um arquivo por ano, não por mês: não informe months.", source_id));
      return {};
    }
    if (Status checked = CheckMonths(months->values, "months"); !checked) {
      RaiseCoreError(checked.error());
      return {};
    }
    month_list = months->values;
  } else if (monthly) {
    month_list = EveryMonth();
    // The newest year the source covers may lack its last months.
    run.latest_year = (*source)->metadata().last_year;
  }
  run.plan = PlanFiles(base, *states, years.values, month_list);
  // The manifest records the states as one comma-joined text and no month, whichever months were
  // planned.
  run.asked = ManifestRequest{source_id, JoinedStates(*states), years.values, std::nullopt, base.extra_filters};

  // fetch_many never asks for H3 assignment; harmonize_ibge defaults to true and enrich_csap to
  // false, matching the docstring.
  const FetchSwitches switches{harmonize_ibge.value.value_or(true), std::nullopt, enrich_csap.value.value_or(false)};
  // With output, files are written into the dataset as they arrive rather than held for a single
  // wrapper.
  if (output) return FetchFilesIntoDataset(engine, std::move(run), switches, *output);
  return FetchFilesAndWrap(engine, std::move(run), switches,
                           fmt::format("Erro ao concatenar lotes da fonte '{}': ", source_id));
}

}  // namespace

// The first line is the text signature CPython reads from a docstring that puts "--" and a blank
// line after it; the rest is the help text.
const char kFetchManyDoc[] =
    "fetch_many($self, source_id, jurisdictions, years, months=None, extra_filters=None, parallel=3, output=None, "
    "on_missing='error', harmonize_ibge=True, enrich_csap=False, progress=None)\n--\n\n"
    "Busca muitos arquivos de uma fonte de uma vez: cada UF de jurisdictions (uma sigla, uma lista ou \"all\" para "
    "as 27 UFs), cada ano de years (um ano, uma lista ou um range) e, nas fontes mensais, cada mês de months (todos "
    "quando omitido), parallel (1 a 8) downloads por vez.\n\n"
    "Sem output, retorna um RecordBatchWrapper com todas as linhas, em ordem, e as colunas file_jurisdiction, "
    "file_year e file_month, que dizem de que arquivo veio cada linha. Com output=caminho, grava cada arquivo, assim "
    "que chega, num dataset Parquet particionado no estilo Hive (<caminho>/<fonte>/uf=SP/year=2022/month=01/), com "
    "um _manifest.json por partição; uma partição só aparece completa, e uma nova chamada pula as já completas. "
    "Retorna então um dict com 'dataset', 'written', 'skipped' e 'missing'.\n\n"
    "Arquivos inexistentes não interrompem os demais: ao final, um único NotFoundError lista todos; com "
    "on_missing=\"skip\", um MissingFilesWarning. Meses ainda não publicados no fim do ano mais recente ficam de "
    "fora com um aviso. Com progress=True (None segue o Engine), uma linha no erro padrão mostra os arquivos "
    "concluídos, os bytes recebidos do total anunciado pelos servidores (SIZE), a taxa e o tempo restante.";

PyObject* EngineFetchMany(PyObject* self, PyObject* args, PyObject* kwargs) {
  // The first three parameters are required; the others may be omitted.
  static constexpr Parameter kParameters[] = {
      {"source_id", true}, {"jurisdictions", true}, {"years", true},  {"months"},         {"extra_filters"},
      {"parallel"},        {"output"},              {"on_missing"}, {"harmonize_ibge"}, {"enrich_csap"},
      {"progress"}};
  // The type list must match kParameters and FetchMany's parameters after self, position by
  // position.
  return InvokeMethod<std::string, OneOrMany<std::string>, OneOrMany<std::uint16_t>,
                      std::optional<OneOrMany<std::uint8_t>>, std::optional<TextMap>, Omittable<std::uint8_t>,
                      std::optional<std::string>, std::optional<std::string>, Omittable<bool>, Omittable<bool>,
                      std::optional<bool>>(
      self, EngineType(), {"Engine.fetch_many()", kParameters}, args, kwargs, &FetchMany);
}

}  // namespace zelnora::python
