/*
 * Runs the fetch pipeline end to end against a scripted transport and a per-test scratch
 * directory. The tests cover source lookup, request validation, falling back from the primary
 * server to mirrors, progress and warning notices, and the snapshot cache with its use when every
 * server fails. They also cover error kinds for missing or damaged files, multi-year fetches, H3
 * and CSAP enrichment and cancellation. The fixture starts a two-thread runtime, and Core
 * registers one source with the current transport. Fetch drives the coroutine to completion while
 * capturing standard error. Tests then inspect batches, manifest steps and sources, the URLs the
 * transport was asked for, and what reached the disk.
 */
#include "engine/fetch_pipeline.h"

#include <arrow/api.h>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/rfc3339.h"
#include "engine/multi_year_fetch.h"
#include "io/async_runtime.h"
#include "io/cache/hive_parquet_store.h"
#include "pipeline_fixture.h"

namespace zelnora {
namespace {

namespace fs = std::filesystem;
using testing::DeathsDbc;
using testing::DeathsSource;
using testing::FixedBatchesSource;
using testing::ScriptedTransport;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Mirror URLs a test source can be given; the transport answers them only when a test scripts
// them.
constexpr std::string_view kMirror1 = "ftp://espelho1.test/DOBR2022.dbc";
constexpr std::string_view kMirror2 = "ftp://espelho2.test/DOBR2022.dbc";
// What a fetch reports when the primary URL has no scripted answer left: the transport refuses the
// connection.
constexpr std::string_view kPrimaryRefused =
    "Erro no cliente de transporte: Conexão recusada por ftp://primario.test/DOBR2022.dbc";

// Everything one fetch produced: its outcome, the notices it raised and whatever it wrote to
// standard error.
struct FetchRun {
  Result<FetchOutcome> result;
  std::vector<FetchNotice> notices;
  std::string error_output;
};

// Lifts a FetchReport coroutine into one yielding Result<FetchReport>. A failed fetch still yields
// a report, with the error carried in its outcome.
asio::awaitable<Result<FetchReport>> AsResult(asio::awaitable<FetchReport> fetch) {
  co_return co_await std::move(fetch);
}

class FetchPipelineTest : public ::testing::Test {
 protected:
  // The directory name joins the process id and the test seed so concurrent runs do not collide.
  // Leftovers are removed first. The cache root is only named, not created, so tests can check
  // whether a fetch created it.
  void SetUp() override {
    runtime_ = AsyncRuntime::Start(2).value();
    transport_ = std::make_shared<ScriptedTransport>();
    decompressor_ = std::make_unique<blast::DbcDecompressor>(blast::DbcDecompressor::Make().value());
    scratch_ = fs::temp_directory_path() /
               fmt::format("zelnora-pipeline-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->random_seed());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    cache_root_ = scratch_ / "cache";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // The core holds an empty registry and the transport current at this call. A test that swaps
  // transport_ must do so before calling Core.
  std::shared_ptr<const EngineCore> Core(std::shared_ptr<const sources::DataSource> source) {
    auto core = std::make_shared<EngineCore>(EngineCore{{}, {transport_}});
    core->registry.Register(std::move(source));
    return core;
  }

  // Standard error is captured only around the run. The report is expected to exist even when its
  // outcome holds an error.
  FetchRun Fetch(const std::shared_ptr<const EngineCore>& core, FetchRequest request, FetchOptions options = {}) {
    ::testing::internal::CaptureStderr();
    Result<FetchReport> report = runtime_->BlockOn(AsResult(RunFetch(core, std::move(request), std::move(options))));
    std::string error_output = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(report.has_value());
    return {std::move(report->outcome), std::move(report->notices), std::move(error_output)};
  }

  // Defaults to 2022 and no jurisdiction, which the source files under "BR".
  static FetchRequest Deaths(std::uint16_t year = 2022, std::optional<std::string> jurisdiction = std::nullopt) {
    FetchRequest request;
    request.source_id = DeathsSource::kId;
    request.year = year;
    request.jurisdiction = std::move(jurisdiction);
    return request;
  }

  // Both a root and use_cache are needed for the cache to be read or written.
  FetchOptions Cached() const {
    FetchOptions options;
    options.cache_root = cache_root_.string();
    options.use_cache = true;
    return options;
  }

  // With progress_lines set, progress notices are also printed to standard error.
  static FetchOptions Shown(FetchOptions options = {}) {
    options.progress_lines = true;
    return options;
  }

  // Keeps every notice except progress lines, such as stale-data and cache warnings.
  static std::vector<FetchNotice> Warnings(const std::vector<FetchNotice>& notices) {
    std::vector<FetchNotice> warnings;
    std::ranges::copy_if(notices, std::back_inserter(warnings),
                         [](const FetchNotice& notice) { return notice.kind != NoticeKind::kProgress; });
    return warnings;
  }

  // The progress lines a fetch reported, each with the line end standard
  // error shows.
  static std::string ProgressText(const std::vector<FetchNotice>& notices) {
    // Joins the progress messages with the line ends standard error shows, so the two texts
    // compare directly.
    std::string text;
    for (const FetchNotice& notice : notices) {
      if (notice.kind == NoticeKind::kProgress) text += notice.message + "\n";
    }
    return text;
  }

  // The first value of each row lands in main_diagnosis_icd10.
  transport::Payload Dbc(const Rows& rows) const { return DeathsDbc(rows, *decompressor_); }

  // The column is assumed to be a StringArray; each row's view is copied into a string.
  static std::vector<std::string> Column(const arrow::RecordBatch& batch, const std::string& name) {
    std::vector<std::string> values;
    const auto column = std::static_pointer_cast<arrow::StringArray>(batch.GetColumnByName(name));
    for (std::int64_t i = 0; i < column->length(); ++i) values.emplace_back(column->GetView(i));
    return values;
  }

  // Besides collecting operator names, checks that steps are numbered 1, 2, 3… with no gap.
  static std::vector<std::string> Operators(const FairManifest& manifest) {
    std::vector<std::string> operators;
    for (std::size_t i = 0; i < manifest.pipeline_steps.size(); ++i) {
      EXPECT_EQ(manifest.pipeline_steps[i].step, i + 1);
      operators.push_back(manifest.pipeline_steps[i].op);
    }
    return operators;
  }

  std::shared_ptr<AsyncRuntime> runtime_;
  std::shared_ptr<ScriptedTransport> transport_;
  std::unique_ptr<blast::DbcDecompressor> decompressor_;
  fs::path scratch_;
  fs::path cache_root_;
};

// The id differs from the registered one only in case, so lookup does not fold case. It fails as
// NotFound before any URL is requested.
TEST_F(FetchPipelineTest, UnknownSourceFailsBeforeAnyNetworkAccess) {
  const FetchRun run = Fetch(Core(std::make_shared<DeathsSource>()), [] {
    FetchRequest request;
    request.source_id = "teste.OBITOS";
    return request;
  }());
  ASSERT_FALSE(run.result.has_value());
  EXPECT_EQ(run.result.error().Display(), "Recurso não encontrado: Fonte 'teste.OBITOS' não registrada");
  EXPECT_TRUE(transport_->requested().empty());
  EXPECT_EQ(run.error_output, "");
}

// Year 0 yields no primary URL, so the fetch fails validation. The mirror and cache are ignored
// even though both are configured.
TEST_F(FetchPipelineTest, UncomputablePrimaryUrlFailsWithoutTryingMirrors) {
  const FetchRun run = Fetch(Core(std::make_shared<DeathsSource>(std::vector{std::string(kMirror1)})), Deaths(0),
                             Cached());
  ASSERT_FALSE(run.result.has_value());
  EXPECT_EQ(run.result.error().Display(), "Erro de validação ou esquema: Ano 0 não tem arquivo");
  EXPECT_TRUE(transport_->requested().empty());
  EXPECT_EQ(run.error_output, "");
}

TEST_F(FetchPipelineTest, PrimarySuccessPrintsNothingAndNamesTheDownloadedFile) {
  const std::string primary = DeathsSource::PrimaryUrl(Deaths());
  // Two rows make one batch; the manifest records the SHA-256 of these exact bytes.
  const transport::Payload payload = Dbc({{"I219", "3550308"}, {"J189", "355030"}});
  transport_->Script(primary, payload);
  FetchOptions options = Cached();
  options.use_cache = false;  // a cache root alone writes nothing

  const FetchRun run = Fetch(Core(std::make_shared<DeathsSource>(std::vector{std::string(kMirror1)})), Deaths(),
                             options);
  ASSERT_TRUE(run.result.has_value()) << run.result.error().Display();
  EXPECT_EQ(run.error_output, "");
  ASSERT_EQ(run.result->batches.size(), 1u);
  EXPECT_TRUE(run.result->batches[0]->schema()->Equals(*DeathsSource().schema()));
  EXPECT_EQ(Column(*run.result->batches[0], "main_diagnosis_icd10"), (std::vector<std::string>{"I219", "J189"}));

  const FairManifest& manifest = run.result->manifest;
  ASSERT_EQ(manifest.sources.size(), 1u);
  EXPECT_EQ(manifest.sources[0].uri, primary);
  EXPECT_EQ(manifest.sources[0].sha256_raw_payload, Sha256Hex(payload));
  EXPECT_LE(manifest.sources[0].retrieved_at, manifest.timestamp_utc);
  // A download from the primary server gives exactly these four steps, starting with "download",
  // not "mirror_download".
  EXPECT_EQ(Operators(manifest),
            (std::vector<std::string>{"download", "dbc_decompress", "dbf_decode", "canonical_mapping"}));
  EXPECT_EQ(manifest.pipeline_steps[0].details, (nlohmann::json{{"uri", primary}, {"bytes", payload.size()}}));
  EXPECT_EQ(transport_->requested(), std::vector<std::string>{primary});
  EXPECT_FALSE(fs::exists(cache_root_));
}

// Primary down, mirror #1 down, mirror #2 serves the file; the second fetch
// of the source either fails (the mirror's rows are served, mapped onto
// the source's schema) or succeeds (its own rows win).
TEST_F(FetchPipelineTest, SecondMirrorServesWhenPrimaryAndFirstMirrorFail) {
  // Both the mirror file and the recovered file decode with the source's schema; only their rows
  // tell them apart.
  const std::string primary = DeathsSource::PrimaryUrl(Deaths());
  const transport::Payload mirror_file = Dbc({{"A09", "1100015"}});
  const transport::Payload recovered_file = Dbc({{"E149", "5300108"}, {"K358", "5300108"}});
  const std::string expected_lines =
      "ℹ [Zelnora] Tentando espelho de contingência #1/2 para 'teste.obitos': ftp://espelho1.test/DOBR2022.dbc\n"
      "ℹ [Zelnora] Tentando espelho de contingência #2/2 para 'teste.obitos': ftp://espelho2.test/DOBR2022.dbc\n"
      "✓ [Zelnora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...\n";

  for (const bool second_fetch_succeeds : {false, true}) {
    SCOPED_TRACE(second_fetch_succeeds ? "second fetch succeeds" : "second fetch fails");
    // Each pass gets a new transport, so scripts and the request log start empty; Core is called
    // afterwards and picks it up.
    transport_ = std::make_shared<ScriptedTransport>();
    // Scripted answers are used up one per request in order. The primary first times out; in the
    // second pass its next request gets the recovered file, otherwise a refusal.
    transport_->Script(primary, Fail(CoreError::Transport("tempo esgotado")));
    if (second_fetch_succeeds) transport_->Script(primary, recovered_file);
    transport_->Script(std::string(kMirror2), mirror_file);

    const FetchRun run = Fetch(
        Core(std::make_shared<DeathsSource>(std::vector{std::string(kMirror1), std::string(kMirror2)})), Deaths(),
        Shown());
    ASSERT_TRUE(run.result.has_value()) << run.result.error().Display();
    EXPECT_EQ(run.error_output, expected_lines);
    EXPECT_EQ(ProgressText(run.notices), expected_lines);
    // After the second mirror delivers, the primary is asked once more; that fourth request
    // decides whose rows are returned.
    EXPECT_EQ(transport_->requested(),
              (std::vector<std::string>{primary, std::string(kMirror1), std::string(kMirror2), primary}));
    ASSERT_EQ(run.result->batches.size(), 1u);
    const arrow::RecordBatch& batch = *run.result->batches[0];
    EXPECT_TRUE(batch.schema()->Equals(*DeathsSource().schema())) << batch.schema()->ToString();

    const FairManifest& manifest = run.result->manifest;
    ASSERT_GE(manifest.sources.size(), 1u);
    // The mirror stays the first source even when the primary's rows replace its data.
    EXPECT_EQ(manifest.sources[0].uri, kMirror2);
    EXPECT_EQ(manifest.sources[0].sha256_raw_payload, Sha256Hex(mirror_file));
    if (second_fetch_succeeds) {
      EXPECT_EQ(Column(batch, "main_diagnosis_icd10"), (std::vector<std::string>{"E149", "K358"}));
      ASSERT_EQ(manifest.sources.size(), 2u);
      EXPECT_EQ(manifest.sources[1].uri, primary);
      EXPECT_EQ(manifest.sources[1].sha256_raw_payload, Sha256Hex(recovered_file));
      // The primary's four steps follow the mirror's and are numbered on from 5.
      EXPECT_EQ(Operators(manifest), (std::vector<std::string>{"mirror_download", "dbc_decompress", "dbf_decode",
                                                               "canonical_mapping", "download", "dbc_decompress",
                                                               "dbf_decode", "canonical_mapping"}));
    } else {
      EXPECT_EQ(Column(batch, "main_diagnosis_icd10"), std::vector<std::string>{"A09"});
      EXPECT_EQ(manifest.sources.size(), 1u);
      EXPECT_EQ(Operators(manifest),
                (std::vector<std::string>{"mirror_download", "dbc_decompress", "dbf_decode", "canonical_mapping"}));
    }
  }
}

// The first mirror serves bytes that are not DBC; decompression fails, so the scripted second
// mirror is never asked.
TEST_F(FetchPipelineTest, UndecodableMirrorPayloadEndsTheFetch) {
  transport_->Script(std::string(kMirror1), transport::Payload{'n', 'o', 't', ' ', 'd', 'b', 'c'});
  transport_->Script(std::string(kMirror2), Dbc({{"A09", "1100015"}}));
  const FetchRun run = Fetch(
      Core(std::make_shared<DeathsSource>(std::vector{std::string(kMirror1), std::string(kMirror2)})), Deaths(),
      Cached());
  ASSERT_FALSE(run.result.has_value());
  // Decompression failure is reported as such, not as the source being unavailable.
  EXPECT_EQ(run.result.error().kind(), ErrorKind::kDecompression);
  // Unasked, progress is reported but not printed.
  EXPECT_EQ(run.error_output, "");
  EXPECT_EQ(ProgressText(run.notices),
            "ℹ [Zelnora] Tentando espelho de contingência #1/2 para 'teste.obitos': ftp://espelho1.test/DOBR2022.dbc\n"
            "✓ [Zelnora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...\n");
  EXPECT_EQ(transport_->requested(),
            (std::vector<std::string>{DeathsSource::PrimaryUrl(Deaths()), std::string(kMirror1)}));
}

// No mirrors and no cache: the primary's refusal goes in the details of a Degraded error.
TEST_F(FetchPipelineTest, NoMirrorAndNoCacheFailsDegradedWithThePrimaryError) {
  const FetchRun run = Fetch(Core(std::make_shared<DeathsSource>()), Deaths());
  ASSERT_FALSE(run.result.has_value());
  EXPECT_EQ(run.result.error().Display(),
            fmt::format("Fonte indisponível: nenhum servidor entregou os dados de 'teste.obitos' e não há cache "
                        "local configurado.\nDetalhes técnicos: {}\nSugestão: verifique a conexão com a internet ou "
                        "tente mais tarde; os servidores do DATASUS e dos demais órgãos costumam ficar instáveis por "
                        "algumas horas.",
                        kPrimaryRefused));
  EXPECT_EQ(run.error_output, "");
}

// A fetch with a cache stores its batch; later, with every server down, the
// same request is served from that snapshot, and another year is not.
TEST_F(FetchPipelineTest, CacheStoresThenServesTheSameRequestOnly) {
  // One unscripted mirror, so once the primary's script is used up every server refuses.
  const auto core = Core(std::make_shared<DeathsSource>(std::vector{std::string(kMirror1)}));
  const transport::Payload payload = Dbc({{"I10", "3304557"}, {"I64", "3304557"}});
  transport_->Script(DeathsSource::PrimaryUrl(Deaths()), payload);
  FetchOptions options = Cached();
  options.enrich_csap = true;
  const FetchRun stored = Fetch(core, Deaths(), options);
  ASSERT_TRUE(stored.result.has_value()) << stored.result.error().Display();
  // A primary success raises no notices at all, not even progress ones.
  EXPECT_TRUE(stored.notices.empty());
  // The source's own data is stored, before the steps the caller chose.
  EXPECT_EQ(Operators(stored.result->manifest),
            (std::vector<std::string>{"download", "dbc_decompress", "dbf_decode", "canonical_mapping",
                                      "snapshot_store", "csap_enrich"}));

  // The catalog is read straight from the store to check what the fetch wrote.
  const HiveParquetStore store = HiveParquetStore::Open(cache_root_).value();
  const std::vector<SnapshotRecord> catalog = store.ReadCatalog(DeathsSource::kId);
  ASSERT_EQ(catalog.size(), 1u);
  const SnapshotRecord& record = catalog[0];
  // A fetch without a jurisdiction is stored under "BR", and the path follows the
  // source/uf/year/snapshot layout.
  EXPECT_EQ(record.key.uf, "BR");
  EXPECT_EQ(record.num_rows, 2u);
  EXPECT_EQ(record.file_path,
            fmt::format("teste.obitos/uf=BR/year=2022/snapshot={}/data.parquet", FormatUuid(record.snapshot_id)));
  ASSERT_EQ(record.downloads.size(), 1u);
  EXPECT_EQ(record.downloads[0].uri, DeathsSource::PrimaryUrl(Deaths()));
  EXPECT_EQ(record.downloads[0].sha256, Sha256Hex(payload));

  // Nothing is scripted now: the primary and the mirror both refuse, and the earlier snapshot is
  // served.
  const FetchRun served = Fetch(core, Deaths(), Shown(options));
  ASSERT_TRUE(served.result.has_value()) << served.result.error().Display();
  EXPECT_EQ(served.error_output,
            fmt::format("ℹ [Zelnora] Tentando espelho de contingência #1/1 para 'teste.obitos': "
                        "ftp://espelho1.test/DOBR2022.dbc\n"
                        "⚠ [Zelnora] Nenhum servidor entregou 'teste.obitos' ({}). Servindo snapshot local em "
                        "cache.\n",
                        kPrimaryRefused));
  const std::vector<FetchNotice> warnings = Warnings(served.notices);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].kind, NoticeKind::kStaleData);
  // The stale-data warning carries the snapshot's creation time and the primary's error text.
  EXPECT_NE(warnings[0].message.find("criado em " + FormatRfc3339(record.created_at)), std::string::npos);
  EXPECT_NE(warnings[0].message.find(kPrimaryRefused), std::string::npos) << warnings[0].message;
  ASSERT_EQ(served.result->batches.size(), 1u);
  // The served batch equals the stored run's batch, CSAP column included, because enrichment runs
  // again on the cached data.
  EXPECT_TRUE(served.result->batches[0]->Equals(*stored.result->batches[0]));
  // The manifest names the original download, then the snapshot's file.
  const FairManifest& manifest = served.result->manifest;
  ASSERT_EQ(manifest.sources.size(), 2u);
  EXPECT_EQ(manifest.sources[0].uri, record.downloads[0].uri);
  EXPECT_EQ(manifest.sources[0].sha256_raw_payload, record.downloads[0].sha256);
  EXPECT_EQ(manifest.sources[0].retrieved_at, record.downloads[0].retrieved_at);
  // The snapshot's file is named by an absolute file URI with the Parquet file's own hash.
  EXPECT_EQ(manifest.sources[1].uri, "file://" + fs::absolute(cache_root_ / record.file_path).string());
  EXPECT_EQ(manifest.sources[1].sha256_raw_payload, record.sha256_parquet);
  // A cached fetch lists no download or decode steps, only the snapshot and the steps the caller
  // asked for.
  EXPECT_EQ(Operators(manifest), (std::vector<std::string>{"cache_snapshot", "csap_enrich"}));
  // Served data is never stored again.
  EXPECT_EQ(store.ReadCatalog(DeathsSource::kId).size(), 1u);

  // The same file downloaded again adds no snapshot; the manifest says so.
  transport_->Script(DeathsSource::PrimaryUrl(Deaths()), payload);
  const FetchRun unchanged = Fetch(core, Deaths(), options);
  ASSERT_TRUE(unchanged.result.has_value());
  // Step 5 is where "snapshot_store" stood; identical data reuses the existing snapshot and names
  // its id.
  EXPECT_EQ(Operators(unchanged.result->manifest)[4], "snapshot_unchanged");
  EXPECT_EQ(unchanged.result->manifest.pipeline_steps[4].details["snapshot_id"], FormatUuid(record.snapshot_id));
  EXPECT_EQ(store.ReadCatalog(DeathsSource::kId).size(), 1u);

  // 2023 has no snapshot, so the Degraded message says the cache holds no copy rather than that
  // none is configured.
  const FetchRun other_year = Fetch(core, Deaths(2023), Cached());
  ASSERT_FALSE(other_year.result.has_value());
  EXPECT_EQ(other_year.result.error().Display(),
            "Fonte indisponível: nenhum servidor entregou os dados de 'teste.obitos' e o cache local não tem cópia "
            "deste pedido.\nDetalhes técnicos: Erro no cliente de transporte: Conexão recusada por "
            "ftp://primario.test/DOBR2023.dbc\nSugestão: verifique a conexão com a internet ou tente mais tarde; os "
            "servidores do DATASUS e dos demais órgãos costumam ficar instáveis por algumas horas.");
}

TEST_F(FetchPipelineTest, StoreFailureStillDeliversTheDataWithACacheNotice) {
  transport_->Script(DeathsSource::PrimaryUrl(Deaths()), Dbc({{"I10", "3304557"}}));
  // A regular file where the cache path needs a directory makes the store fail with ENOTDIR.
  std::ofstream(scratch_ / "arquivo") << "x";
  FetchOptions options = Cached();
  options.cache_root = (scratch_ / "arquivo" / "cache").string();
  const FetchRun run = Fetch(Core(std::make_shared<DeathsSource>()), Deaths(), options);
  ASSERT_TRUE(run.result.has_value()) << run.result.error().Display();
  EXPECT_EQ(run.result->batches[0]->num_rows(), 1);
  // Storing fails after the data is decoded, so the batch is returned with one kCache notice
  // naming the path.
  ASSERT_EQ(run.notices.size(), 1u);
  EXPECT_EQ(run.notices[0].kind, NoticeKind::kCache);
  EXPECT_EQ(run.notices[0].message,
            fmt::format("O snapshot de teste.obitos, UF BR, ano 2022 não foi gravado no cache: {}: um arquivo ocupa o "
                        "lugar de uma pasta no caminho (ENOTDIR). Os dados baixados foram entregues mesmo assim; "
                        "verifique o espaço livre e as permissões da pasta do cache.",
                        (scratch_ / "arquivo" / "cache").string()));
}

// A request the source cannot answer touches neither the network nor the
// disk, and prints nothing; a jurisdiction is used trimmed and upper case.
TEST_F(FetchPipelineTest, InvalidRequestIsRefusedBeforeAnyAccess) {
  const auto core = Core(std::make_shared<DeathsSource>(std::vector{std::string(kMirror1)}));
  // Empty, parent-directory, path-separator, embedded NUL and unknown state codes are all refused.
  // The path-like ones would otherwise land in a cache directory name.
  for (const std::string& jurisdiction : {std::string(""), std::string(".."), std::string("../../x"),
                                         std::string("S/P"), std::string("S\0P", 3), std::string("XX")}) {
    SCOPED_TRACE(jurisdiction);
    const FetchRun run = Fetch(core, Deaths(2022, jurisdiction), Shown(Cached()));
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error().kind(), ErrorKind::kValidation);
    // The refusal comes before any progress, so nothing is printed even with progress lines on.
    EXPECT_EQ(run.error_output, "");
  }
  // The source is yearly, so any month is refused as a validation error.
  FetchRequest monthly = Deaths();
  monthly.month = 3;
  EXPECT_EQ(Fetch(core, monthly, Cached()).result.error().kind(), ErrorKind::kValidation);
  EXPECT_TRUE(transport_->requested().empty());
  EXPECT_FALSE(fs::exists(cache_root_));
  // Every refusal above left the scratch directory untouched.
  EXPECT_TRUE(fs::is_empty(scratch_));

  transport_->Script(DeathsSource::PrimaryUrl(Deaths(2022, "SP")), Dbc({{"I10", "3550308"}}));
  // " sp " becomes "SP" in the URL asked for, the cache directory and the manifest's request.
  const FetchRun accepted = Fetch(core, Deaths(2022, " sp "), Cached());
  ASSERT_TRUE(accepted.result.has_value()) << accepted.result.error().Display();
  EXPECT_EQ(transport_->requested(), std::vector<std::string>{DeathsSource::PrimaryUrl(Deaths(2022, "SP"))});
  EXPECT_TRUE(fs::is_directory(cache_root_ / DeathsSource::kId / "uf=SP" / "year=2022"));
  EXPECT_EQ(accepted.result->manifest.request.jurisdiction, "SP");
}

// A file that no reachable location has is `NotFound`, naming it and where
// it was looked for; a web mirror the transport cannot reach does not count
// against that, while any other failure keeps the fetch "unavailable".
TEST_F(FetchPipelineTest, FileMissingEverywhereIsNotFound) {
  constexpr std::string_view kWebMirror = "https://portal.test/DOBR2022.dbc";
  const std::string primary = DeathsSource::PrimaryUrl(Deaths());
  // Builds the NotFound a server gives for a file it lacks.
  const auto missing = [](std::string_view url) {
    return Fail(CoreError::NotFound(fmt::format("o servidor não tem o arquivo {}", url)));
  };
  // The https mirror is never scripted, so it only shows that an unreachable mirror does not stop
  // the NotFound.
  const auto core = Core(std::make_shared<DeathsSource>(std::vector{std::string(kWebMirror), std::string(kMirror2)}));
  transport_->Script(primary, missing(primary));
  transport_->Script(std::string(kMirror2), missing(kMirror2));
  const FetchRun run = Fetch(core, Deaths(), Cached());
  ASSERT_FALSE(run.result.has_value());
  // The message lists only the places that answered NotFound, in order, and takes its details from
  // the primary's error.
  EXPECT_EQ(run.result.error().Display(),
            fmt::format("Recurso não encontrado: nenhum servidor tem o arquivo DOBR2022.dbc da fonte 'teste.obitos' "
                        "(procurado em: {}, {}).\nDetalhes técnicos: Recurso não encontrado: o servidor não tem o "
                        "arquivo {}\nSugestão: confira a UF, o ano, o mês e os filtros (por exemplo o agravo) "
                        "pedidos; arquivos recentes podem ainda não ter sido publicados.",
                        primary, kMirror2, primary));

  // The second mirror down rather than without the file: nothing says the
  // file does not exist.
  transport_->Script(primary, missing(primary));
  const FetchRun down = Fetch(core, Deaths());
  ASSERT_FALSE(down.result.has_value());
  EXPECT_EQ(down.result.error().kind(), ErrorKind::kDegraded);

  // A damaged file on the primary server, no copy elsewhere: the damage is
  // what the user is told, not that the source is unavailable.
  transport_->Script(primary, transport::Payload{'n', 'o', 't', ' ', 'd', 'b', 'c'});
  transport_->Script(std::string(kMirror2), missing(kMirror2));
  const FetchRun damaged = Fetch(core, Deaths());
  ASSERT_FALSE(damaged.result.has_value());
  EXPECT_EQ(damaged.result.error().kind(), ErrorKind::kDecompression);
}

// The years of a multi-year fetch follow each other in the batches and in
// one manifest, which records every year asked.
TEST_F(FetchPipelineTest, MultiYearFetchListsEveryYearInOrder) {
  const auto core = Core(std::make_shared<DeathsSource>());
  for (const std::uint16_t year : {std::uint16_t{2021}, std::uint16_t{2022}}) {
    // Each year's one row gets diagnosis "A" plus the year's last two digits, so 2022 gives "A22".
    transport_->Script(DeathsSource::PrimaryUrl(Deaths(year)), Dbc({{fmt::format("A{}", year % 100), "3304557"}}));
  }
  Result<FetchReport> report =
      runtime_->BlockOn(AsResult(RunMultiYearFetch(core, Deaths(), {}, {2021, 2022})));
  ASSERT_TRUE(report.has_value() && report->outcome.has_value());
  const FetchOutcome& outcome = *report->outcome;
  ASSERT_EQ(outcome.batches.size(), 2u);
  EXPECT_EQ(Column(*outcome.batches[1], "main_diagnosis_icd10"), std::vector<std::string>{"A22"});
  const FairManifest& manifest = outcome.manifest;
  ASSERT_EQ(manifest.sources.size(), 2u);
  EXPECT_EQ(manifest.sources[0].uri, DeathsSource::PrimaryUrl(Deaths(2021)));
  EXPECT_EQ(manifest.sources[1].uri, DeathsSource::PrimaryUrl(Deaths(2022)));
  EXPECT_EQ(Operators(manifest).size(), 8u);  // numbered 1..8 across both years
  // Index 4 is the first step of 2022 and names that year's URL.
  EXPECT_EQ(manifest.pipeline_steps[4].used, std::vector<std::string>{DeathsSource::PrimaryUrl(Deaths(2022))});
  EXPECT_EQ(manifest.request.years, (std::vector<std::uint16_t>{2021, 2022}));

  // 2021's script was used up by the run above and 2023 was never scripted. The error names
  // DOBR2021.dbc, so the first year to fail ends the fetch.
  report = runtime_->BlockOn(AsResult(RunMultiYearFetch(core, Deaths(), {}, {2021, 2023})));
  ASSERT_TRUE(report.has_value());
  ASSERT_FALSE(report->outcome.has_value());
  EXPECT_NE(report->outcome.error().message().find("DOBR2021.dbc"), std::string::npos)
      << report->outcome.error().message();

  // A year outside the source's coverage is refused before any year is
  // downloaded.
  const std::size_t requested_before = transport_->requested().size();
  // Year 9000 is outside the source's coverage and is refused before 2021 is downloaded.
  report = runtime_->BlockOn(AsResult(RunMultiYearFetch(core, Deaths(), {}, {2021, 9000})));
  ASSERT_TRUE(report.has_value());
  ASSERT_FALSE(report->outcome.has_value());
  EXPECT_EQ(report->outcome.error().kind(), ErrorKind::kValidation);
  EXPECT_EQ(transport_->requested().size(), requested_before);
}

// Two rows with latitude, longitude and diagnosis. The float64 variant has an infinite second
// latitude. The float32 variant exists only to be refused by the H3 step.
std::shared_ptr<arrow::RecordBatch> PointsBatch(std::shared_ptr<arrow::DataType> latitude_type) {
  arrow::DoubleBuilder longitudes;
  EXPECT_TRUE(longitudes.AppendValues({-46.63, -43.2}).ok());
  std::shared_ptr<arrow::Array> latitude;
  if (latitude_type->id() == arrow::Type::FLOAT) {
    arrow::FloatBuilder builder;
    EXPECT_TRUE(builder.AppendValues({-23.55f, -22.9f}).ok());
    latitude = builder.Finish().ValueOrDie();
  } else {
    arrow::DoubleBuilder builder;
    EXPECT_TRUE(builder.AppendValues({-23.55, std::numeric_limits<double>::infinity()}).ok());
    latitude = builder.Finish().ValueOrDie();
  }
  arrow::StringBuilder diagnoses;
  EXPECT_TRUE(diagnoses.AppendValues({"J45", "C50"}).ok());
  return arrow::RecordBatch::Make(
      arrow::schema({arrow::field("lat", latitude_type), arrow::field("lon", arrow::float64()),
                     arrow::field("main_diagnosis_icd10", arrow::utf8())}),
      2, {latitude, longitudes.Finish().ValueOrDie(), diagnoses.Finish().ValueOrDie()});
}

TEST_F(FetchPipelineTest, H3AndCsapStepsRunOnTheBatchesThatQualify) {
  const auto points = PointsBatch(arrow::float64());
  // Removing column 0 twice drops latitude and then longitude, leaving only the diagnoses.
  const auto no_coordinates = points->RemoveColumn(0).ValueOrDie()->RemoveColumn(0).ValueOrDie();
  const auto core = Core(std::make_shared<FixedBatchesSource>(std::vector{points, no_coordinates}));
  FetchRequest request;
  request.source_id = FixedBatchesSource::kId;
  FetchOptions options;
  options.coordinate_columns = {"lat", "lon"};

  // Coordinate columns alone do nothing: with no H3 resolution, the batch is unchanged and no step
  // is recorded.
  const FetchRun without_resolution = Fetch(core, request, options);
  ASSERT_TRUE(without_resolution.result.has_value());
  EXPECT_TRUE(without_resolution.result->batches[0]->Equals(*points));
  EXPECT_TRUE(without_resolution.result->manifest.pipeline_steps.empty());
  // This source's batches come with no recorded download, so the manifest lists no sources.
  EXPECT_TRUE(without_resolution.result->manifest.sources.empty());

  options.assign_h3 = 7;
  options.enrich_csap = true;
  const FetchRun run = Fetch(core, request, options);
  ASSERT_TRUE(run.result.has_value()) << run.result.error().Display();
  const auto& batches = run.result->batches;
  ASSERT_EQ(batches.size(), 2u);
  // Resolution 7 names the new column "h3_res7".
  const auto cells = batches[0]->GetColumnByName("h3_res7");
  ASSERT_NE(cells, nullptr);
  EXPECT_TRUE(cells->IsValid(0));
  EXPECT_TRUE(cells->IsNull(1));  // infinite latitude
  // The batch without coordinates gets no cell column but still gets the CSAP flag.
  EXPECT_EQ(batches[1]->GetColumnByName("h3_res7"), nullptr);
  for (const auto& batch : batches) {
    const auto is_csap = std::static_pointer_cast<arrow::BooleanArray>(batch->GetColumnByName("is_csap"));
    ASSERT_NE(is_csap, nullptr);
    EXPECT_TRUE(is_csap->Value(0));   // J45, asthma
    EXPECT_FALSE(is_csap->Value(1));  // C50, not on the list
  }
  EXPECT_EQ(Operators(run.result->manifest), (std::vector<std::string>{"h3_assign", "csap_enrich"}));

  const auto core_float32 = Core(std::make_shared<FixedBatchesSource>(std::vector{PointsBatch(arrow::float32())}));
  const FetchRun refused = Fetch(core_float32, request, options);
  ASSERT_FALSE(refused.result.has_value());
  // The H3 step requires float64 coordinates; a float32 latitude is a validation error naming the
  // column.
  EXPECT_EQ(refused.result.error().Display(), "Erro de validação ou esquema: Coluna 'lat' deve ser do tipo Float64");
}

// The CSAP step reads the main diagnosis where the CSAP evaluation finds it,
// and its manifest step names that column, not a fixed one.
TEST_F(FetchPipelineTest, CsapStepNamesTheDiagnosisColumnItRead) {
  // Builds a one-row batch: the first named column holds J45 and any others hold C50, so the flag
  // shows which column was read.
  const auto diagnoses = [](std::vector<std::string> names) {
    arrow::FieldVector fields;
    arrow::ArrayVector columns;
    for (std::size_t i = 0; i < names.size(); ++i) {
      arrow::StringBuilder builder;
      EXPECT_TRUE(builder.Append(i == 0 ? "J45" : "C50").ok());
      fields.push_back(arrow::field(names[i], arrow::utf8()));
      columns.push_back(builder.Finish().ValueOrDie());
    }
    return arrow::RecordBatch::Make(arrow::schema(fields), 1, columns);
  };
  FetchRequest request;
  request.source_id = FixedBatchesSource::kId;
  FetchOptions options;
  options.enrich_csap = true;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"DIAG_PRINC"}, "DIAG_PRINC"},
      {{"primary_diagnosis", "main_diagnosis_icd10"}, "primary_diagnosis"},
  };
  for (const auto& [names, read] : cases) {
    SCOPED_TRACE(read);
    const FetchRun run = Fetch(Core(std::make_shared<FixedBatchesSource>(std::vector{diagnoses(names)})), request,
                               options);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().Display();
    const auto is_csap =
        std::static_pointer_cast<arrow::BooleanArray>(run.result->batches[0]->GetColumnByName("is_csap"));
    ASSERT_NE(is_csap, nullptr);
    EXPECT_TRUE(is_csap->Value(0));  // J45, asthma, in the column read
    ASSERT_EQ(Operators(run.result->manifest), std::vector<std::string>{"csap_enrich"});
    // The step's details name the column read and count the batches enriched.
    EXPECT_EQ(run.result->manifest.pipeline_steps[0].details,
              (nlohmann::json{{"diagnosis_column", read}, {"batches", 1}}));
  }
  // A batch without a diagnosis column is left as it is, and no step is listed.
  const FetchRun none = Fetch(Core(std::make_shared<FixedBatchesSource>(std::vector{diagnoses({"cid"})})), request,
                              options);
  ASSERT_TRUE(none.result.has_value());
  EXPECT_EQ(none.result->batches[0]->GetColumnByName("is_csap"), nullptr);
  EXPECT_TRUE(none.result->manifest.pipeline_steps.empty());
}

// A transport whose downloads never finish on their own.
class SilentTransport final : public transport::PayloadTransport {
 public:
  // Waits on an hour-long timer, so the fetch can only end sooner by cancellation.
  asio::awaitable<Result<transport::Payload>> download(std::string /*url*/) const override {
    asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await never.async_wait(asio::use_awaitable);
    co_return transport::Payload{};
  }
};

TEST_F(FetchPipelineTest, CancellationReachesThePendingDownloadAndStoresNothing) {
  auto core = std::make_shared<EngineCore>(EngineCore{{}, {std::make_shared<SilentTransport>()}});
  core->registry.Register(std::make_shared<DeathsSource>());
  asio::cancellation_signal cancel;
  std::promise<bool> completion;
  // The handler sets the promise from a runtime thread. It reports true when the coroutine threw
  // or its outcome is an error.
  asio::co_spawn(runtime_->executor(), RunFetch(core, Deaths(), Cached()),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr failure, FetchReport report) {
                   completion.set_value(failure != nullptr || !report.outcome.has_value());
                 }));
  // The pause gives the fetch time to reach the pending download before the signal is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The signal is emitted on the runtime, where the fetch lives.
  asio::post(runtime_->executor(), [&] { cancel.emit(asio::cancellation_type::terminal); });
  auto ended = completion.get_future();
  // Bounds the wait so a cancellation that never arrives fails the test instead of hanging it.
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(ended.get());
  // Nothing was downloaded, so no snapshot directory for the source exists under the cache root.
  EXPECT_FALSE(fs::exists(cache_root_ / DeathsSource::kId));
}

}  // namespace
}  // namespace zelnora
