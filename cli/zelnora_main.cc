// zelnora: many files of a source at once into a Parquet dataset, and the
// catalog of sources.

#include <arrow/type.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_line.h"
#include "engine/dataset_run.h"
#include "engine/engine_core.h"
#include "engine/file_plan.h"
#include "engine/many_files_progress.h"
#include "io/async_runtime.h"

namespace zelnora::cli {
namespace {

// Set by the SIGINT handler that Fetch installs, and read both by BlockOn's stop check and after
// the run.
std::atomic<bool> g_interrupted{false};

// Writes to stderr and yields exit status 1.
int Fail(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

// Notices go to stderr, which keeps stdout for listings and help.
void Say(std::string_view symbol, std::string_view text) {
  std::fprintf(stderr, "%.*s [Zelnora] %.*s\n", static_cast<int>(symbol.size()), symbol.data(),
               static_cast<int>(text.size()), text.data());
}

// Turns an awaitable of T into an awaitable of Result<T>, the type BlockOn returns to Fetch.
template <typename T>
asio::awaitable<Result<T>> AsResult(asio::awaitable<T> task) {
  co_return co_await std::move(task);
}

// Ids are listed sorted, and an id that Find cannot resolve is skipped.
int ListSources(const EngineCore& core) {
  std::vector<std::string> ids = core.registry.ids();
  std::ranges::sort(ids);
  for (const std::string& id : ids) {
    const auto source = core.registry.Find(id);
    if (!source) continue;
    const sources::SourceMetadata metadata = (*source)->metadata();
    std::printf("%-28s %.*s\n", id.c_str(), static_cast<int>(metadata.name.size()), metadata.name.data());
  }
  return 0;
}

int Describe(const EngineCore& core, const std::string& source_id) {
  const auto source = core.registry.Find(source_id);
  if (!source) return Fail(source.error().Display());
  const sources::SourceMetadata metadata = (*source)->metadata();
  std::printf("%s\n", fmt::format("{}\n  {}\n  publicador: {}\n  periodicidade: {}\n  granularidade: {}\n  anos: {} a "
                                  "{}\ncolunas:",
                                  metadata.id, metadata.name, metadata.publisher, metadata.periodicity,
                                  metadata.spatial_granularity, metadata.first_year, metadata.last_year)
                          .c_str());
  const std::shared_ptr<arrow::Schema> schema = (*source)->schema();
  for (const auto& field : schema->fields()) {
    // Columns that can never be null are marked as such.
    std::printf("  %-32s %s%s\n", field->name().c_str(), field->type()->ToString().c_str(),
                field->nullable() ? "" : " (nunca nulo)");
  }
  return 0;
}

// The source, states and years are checked before any download starts. A first core serves only
// that lookup. It is rebuilt once the plan size is known, so downloads report to the progress
// line.
int Fetch(AsyncRuntime& runtime, const FetchCommand& command) {
  std::shared_ptr<const EngineCore> core = MakeEngineCore(false);
  const auto source = core->registry.Find(command.source_id);
  if (!source) return Fail(source.error().Display());
  const auto states = StatesAsked(command.states, "--uf");
  if (!states) return Fail(states.error().Display());
  if (Status checked = CheckYears(command.years, "--anos"); !checked) return Fail(checked.error().Display());

  FetchRequest base;
  base.coverage = Country{"BRA"};
  base.source_id = command.source_id;
  // Only the first year goes in the base request. PlanFiles receives the full years list.
  base.year = command.years.front();
  base.extra_filters = command.filters;
  const bool monthly = (*source)->request_shape().monthly;
  std::vector<std::uint8_t> months = command.months;
  std::optional<std::uint16_t> latest_year;
  // --meses is refused for annual sources. When a monthly source is given no months, every month
  // is planned and the source's last year is handed to JudgeMissing.
  if (!months.empty()) {
    if (!monthly) {
      return Fail(fmt::format("a fonte '{}' publica um arquivo por ano: não use --meses.", command.source_id));
    }
    if (Status checked = CheckMonths(months, "--meses"); !checked) return Fail(checked.error().Display());
  } else if (monthly) {
    months = EveryMonth();
    latest_year = (*source)->metadata().last_year;
  }
  const std::vector<FetchRequest> plan = PlanFiles(base, *states, command.years, months);
  // The run's downloads report to its one progress line.
  const auto progress = std::make_shared<ManyFilesProgress>(command.source_id, plan.size());
  core = MakeEngineCore(progress->Observer());

  // The handler is installed only for the run and restored to default afterwards. The lambda
  // captures nothing, so it converts to a plain function pointer.
  std::signal(SIGINT, [](int) { g_interrupted = true; });
  Result<DatasetReport> report = runtime.BlockOn(
      AsResult(RunIntoDataset(core, plan, {}, command.parallel, command.output, runtime.executor())),
      [] { return g_interrupted.load(); });
  std::signal(SIGINT, SIG_DFL);
  // The progress line is closed before any further message is printed.
  progress->Finish();
  if (!report) return Fail(report.error().Display());
  for (const FetchNotice& notice : report->notices) Say("⚠", notice.message);
  // Interruption is checked before the run's status, so it takes precedence. 130 follows the
  // common 128 + SIGINT exit convention.
  if (g_interrupted) {
    Say("⚠", fmt::format("busca interrompida: {} partições completas gravadas em {}; rode o mesmo comando para "
                         "continuar de onde parou.",
                         report->written.size(), report->dataset.string()));
    return 130;
  }
  if (!report->status) return Fail(report->status.error().Display());
  // Missing files become warnings or an error, depending on skip_missing.
  const MissingVerdict verdict =
      JudgeMissing(command.source_id, plan, report->missing, latest_year, command.skip_missing);
  for (const FetchNotice& notice : verdict.notices) Say("⚠", notice.message);
  if (verdict.error) return Fail(verdict.error->Display());
  Say("✓", fmt::format("{} partições gravadas e {} já completas em {}", report->written.size(),
                       report->skipped.size(), report->dataset.string()));
  return 0;
}

// Help is printed before the runtime starts. Only fetch uses the runtime; listing and describing
// build a core without a progress observer.
int Run(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto command = ParseCommand(arguments);
  if (!command) return Fail(command.error().Display());
  if (std::holds_alternative<HelpCommand>(*command)) {
    std::fputs(kCommandHelp.data(), stdout);
    return 0;
  }
  auto runtime = AsyncRuntime::Start();
  if (!runtime) return Fail(runtime.error().Display());
  if (const auto* fetch = std::get_if<FetchCommand>(&*command)) return Fetch(**runtime, *fetch);
  const std::shared_ptr<const EngineCore> core = MakeEngineCore(false);
  if (std::holds_alternative<ListSourcesCommand>(*command)) return ListSources(*core);
  return Describe(*core, std::get<DescribeCommand>(*command).source_id);
}

}  // namespace
}  // namespace zelnora::cli

int main(int argc, char** argv) {
  // The engine reports failures as values; this guard only keeps a library
  // exception (such as an allocation failure) from aborting the process.
  try {
    return zelnora::cli::Run(argc, argv);
  } catch (const std::exception& error) {
    return zelnora::cli::Fail(std::string("Erro inesperado: ") + error.what());
  } catch (...) {
    return zelnora::cli::Fail("Erro inesperado");
  }
}
