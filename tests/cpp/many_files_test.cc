/*
 * Tests RunManyFetches, which downloads a plan of files with a bounded number in flight and hands
 * each outcome to a sink. It also tests the file-planning helpers and the progress display. The
 * fixture starts a two-thread AsyncRuntime and registers the deaths source with an EngineCore over
 * a ScriptedTransport. It scripts each state's primary URL either with a DBC built by DeathsDbc or
 * with a NotFound error. Parameterised runs use parallelism 1, 3 and 8. Separate tests check
 * SplitMissing and FileLabel on a monthly plan, and ManyFilesProgress's counts and size estimate.
 */
#include "engine/many_files.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <set>

#include "engine/file_plan.h"
#include "engine/many_files_progress.h"
#include "io/async_runtime.h"
#include "pipeline_fixture.h"

namespace zelnora {
namespace {

using testing::DeathsDbc;
using testing::DeathsSource;
using testing::ScriptedTransport;

// Lifts the report coroutine into a Result-returning one so runtime_->BlockOn can run it; the
// value is passed through untouched.
asio::awaitable<Result<ManyFilesReport>> AsResult(asio::awaitable<ManyFilesReport> run) {
  co_return co_await std::move(run);
}

class ManyFilesTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    // Two worker threads are used regardless of the tested parallelism, which goes to
    // RunManyFetches separately.
    runtime_ = AsyncRuntime::Start(2).value();
    transport_ = std::make_shared<ScriptedTransport>();
    auto core = std::make_shared<EngineCore>(EngineCore{{}, {transport_}});
    core->registry.Register(std::make_shared<DeathsSource>());
    // The core is stored as a pointer to const, so the source must be registered before this
    // assignment.
    core_ = core;
  }

  // The plan of one file per state of `states` for 2022.
  static std::vector<FetchRequest> Plan(const std::vector<std::string>& states) {
    FetchRequest base;
    base.source_id = DeathsSource::kId;
    const std::uint16_t years[] = {2022};
    // Gives one request per state for year 2022, with an empty month list.
    return PlanFiles(base, states, years, {});
  }

  void Publish(const std::string& state, std::size_t rows) {
    FetchRequest request = Plan({state}).front();
    // Each file holds `rows` identical death records, so the sink can tell files apart by their
    // row count.
    std::vector<std::pair<std::string, std::string>> deaths(rows, {"I219", "3550308"});
    // Scripts the exact URL that DeathsSource::PrimaryUrl computes for the planned request.
    transport_->Script(DeathsSource::PrimaryUrl(request), DeathsDbc(deaths, decompressor_));
  }

  void NotPublished(const std::string& state) {
    // A NotFound error makes the file count as missing rather than failing the run, as the first
    // test checks.
    transport_->Script(DeathsSource::PrimaryUrl(Plan({state}).front()),
                       Fail(CoreError::NotFound(fmt::format("sem arquivo de {}", state))));
  }

  ManyFilesReport Run(const std::vector<FetchRequest>& plan, FileSink sink) {
    ::testing::internal::CaptureStderr();
    Result<ManyFilesReport> report =
        runtime_->BlockOn(AsResult(RunManyFetches(core_, plan, {}, GetParam(), std::move(sink), runtime_->executor())));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(report.has_value());
    return std::move(*report);
  }

  std::shared_ptr<AsyncRuntime> runtime_;
  std::shared_ptr<ScriptedTransport> transport_;
  std::shared_ptr<const EngineCore> core_;
  blast::DbcDecompressor decompressor_ = blast::DbcDecompressor::Make().value();
};

TEST_P(ManyFilesTest, EveryFileReachesTheSinkAndMissingOnesAreCollected) {
  const std::vector<std::string> states = {"SP", "RJ", "MG", "BA", "PR"};
  for (std::size_t i = 0; i < states.size(); ++i) {
    // RJ and PR, at indices 1 and 4, are unpublished; SP, MG and BA get i + 1 rows, which is 1, 3
    // and 4.
    if (states[i] == "RJ" || states[i] == "PR") {
      NotPublished(states[i]);
    } else {
      Publish(states[i], i + 1);
    }
  }
  std::map<std::size_t, std::int64_t> rows;
  ManyFilesReport report = Run(Plan(states), [&rows](std::size_t index, FetchOutcome outcome) -> Status {
    // Each plan index must reach the sink at most once.
    EXPECT_FALSE(rows.contains(index));
    rows[index] = outcome.batches.at(0)->num_rows();
    return {};
  });

  ASSERT_TRUE(report.status) << report.status.error().Display();
  // Missing files are reported by their plan index.
  EXPECT_EQ(report.missing, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(rows, (std::map<std::size_t, std::int64_t>{{0, 1}, {2, 3}, {3, 4}}));
}

TEST_P(ManyFilesTest, AFailureStopsTheRunAfterTheFilesInFlight) {
  std::vector<std::string> states = {"SP", "RJ", "MG", "BA", "PR", "SC", "RS", "GO", "DF", "ES"};
  for (const auto& state : states) Publish(state, 2);
  std::size_t taken = 0;
  ManyFilesReport report = Run(Plan(states), [&taken](std::size_t, FetchOutcome) -> Status {
    ++taken;
    // Every sink call fails, so the run must stop once the first failure comes back.
    return Fail(CoreError::Io(std::string("disco cheio")));
  });

  ASSERT_FALSE(report.status);
  EXPECT_EQ(report.status.error().message(), "disco cheio");
  // Only the files already started when the sink failed were fetched.
  EXPECT_LE(transport_->requested().size(), GetParam());
  EXPECT_LE(taken, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Parallel, ManyFilesTest, ::testing::Values(1, 3, 8));

TEST(FilePlanTest, MissingMonthsAfterTheLastPublishedOfTheLatestYearAreUnpublished) {
  FetchRequest base;
  base.source_id = "datasus.sih";
  const std::string states[] = {"SP", "RJ"};
  const std::uint16_t years[] = {2023, 2024};
  const std::vector<FetchRequest> plan = PlanFiles(base, states, years, EveryMonth());
  // 2 states × 2 years × 12 months = 48 requests, ordered by state, then year, then month, as `at`
  // assumes.
  ASSERT_EQ(plan.size(), 48u);
  // For example, at(0, 1, 11) = 0 + 12 + 10 = 22.
  auto at = [](std::size_t state, std::size_t year, std::size_t month) { return state * 24 + year * 12 + month - 1; };
  // SP 2024 up to October, a hole in SP March 2024, December of 2023;
  // nothing of RJ 2024.
  std::vector<std::size_t> missing = {at(0, 0, 12), at(0, 1, 3), at(0, 1, 11), at(0, 1, 12)};
  for (std::size_t month = 1; month <= 12; ++month) missing.push_back(at(1, 1, month));

  // In this plan only SP's November and December 2024 end up unpublished. The March hole, December
  // 2023 and every RJ 2024 month stay absent, since RJ has no published month in 2024.
  const MissingSplit split = SplitMissing(plan, missing, 2024);

  EXPECT_EQ(split.unpublished, (std::vector<std::size_t>{at(0, 1, 11), at(0, 1, 12)}));
  EXPECT_EQ(split.absent.size(), missing.size() - 2);
  EXPECT_EQ(FileLabel(plan[at(0, 1, 11)]), "SP 2024-11");
}

}  // namespace
}  // namespace zelnora

namespace zelnora {
namespace {

TEST(ManyFilesProgressTest, CountsFilesAndEstimatesTheTotalFromTheAnnouncedSizes) {
  // Four files are expected for source datasus.sim.
  auto progress = std::make_shared<ManyFilesProgress>("datasus.sim", 4);
  const transport::DownloadObserver observer = progress->Observer();
  ::testing::internal::CaptureStderr();
  observer({"DOSP2022.dbc", 1000, std::chrono::seconds(1), transport::DownloadPhase::kCompleted, 1000});
  // DORJ is still receiving, so its 500 bytes add to the transferred total and its 3000 announced
  // bytes join DOSP's 1000 in the mean. That gives 1.5 kB done and an estimate of 1000 + 3000 + 2
  // × 2000 = 8.0 kB, written with a decimal comma.
  observer({"DORJ2022.dbc", 500, std::chrono::seconds(1), transport::DownloadPhase::kReceiving, 3000});
  // Two files not started yet count at the mean announced size, 2 kB.
  EXPECT_NE(progress->Line().find("datasus.sim: 1 de 4 arquivos, 1,5 kB de ~8,0 kB"), std::string::npos)
      << progress->Line();

  // An interrupted download does not count as a completed file; DORJ's later completion brings the
  // count to four.
  observer({"DORJ2022.dbc", 200, std::chrono::seconds(1), transport::DownloadPhase::kInterrupted, 3000});
  observer({"DOMG2022.dbc", 2000, std::chrono::seconds(1), transport::DownloadPhase::kCompleted, 2000});
  observer({"DOBA2022.dbc", 4000, std::chrono::seconds(1), transport::DownloadPhase::kCompleted, 4000});
  observer({"DORJ2022.dbc", 3000, std::chrono::seconds(1), transport::DownloadPhase::kCompleted, 3000});
  // Finish writes the final line; the captured output must end with a newline.
  progress->Finish();
  const std::string shown = ::testing::internal::GetCapturedStderr();
  // Final total is 1000 + 3000 + 2000 + 4000 bytes, shown as 10,0 kB.
  EXPECT_NE(progress->Line().find("4 de 4 arquivos, 10,0 kB de 10,0 kB"), std::string::npos) << progress->Line();
  EXPECT_TRUE(shown.ends_with("\n"));
}

}  // namespace
}  // namespace zelnora
