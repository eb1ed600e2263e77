#include "sources/download.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/sha256.h"
#include "codecs/table_stream.h"
#include "dbf_fixture.h"
#include "io/async_runtime.h"

namespace zelnora::sources {
namespace {

using Bytes = std::vector<std::uint8_t>;
using dbf::testing::FieldSpec;

// One attempt of a scripted download: the bytes it delivers, and whether
// the connection then breaks (the transport's attempt failing).
struct Attempt {
  Bytes bytes;
  bool breaks = false;
};

// Plays its attempts to the sink as the FTP transport does: a restart per
// attempt, then the bytes in reads of a few dozen bytes.
class ScriptedTransport final : public transport::PayloadTransport {
 public:
  explicit ScriptedTransport(std::vector<Attempt> attempts) : attempts_(std::move(attempts)) {}

  asio::awaitable<Result<transport::Payload>> download(std::string) const override {
    co_return Fail(CoreError::Transport("não usado"));
  }

  asio::awaitable<Status> download_to(std::string, transport::PayloadSink& sink) const override {
    for (const Attempt& attempt : attempts_) {
      if (Status restarted = sink.Restart(attempt.bytes.size()); !restarted) co_return restarted;
      for (std::size_t at = 0; at < attempt.bytes.size();) {
        auto room = sink.WritableSpace();
        if (!room) co_return Fail(room.error());
        const std::size_t count = std::min({room->size(), attempt.bytes.size() - at, std::size_t{37}});
        std::copy_n(attempt.bytes.begin() + static_cast<std::ptrdiff_t>(at), count, room->begin());
        if (Status committed = co_await sink.Commit(count); !committed) co_return committed;
        at += count;
      }
      if (!attempt.breaks) co_return Status();
    }
    co_return Fail(CoreError::Transport("tentativas esgotadas"));
  }

 private:
  std::vector<Attempt> attempts_;
};

// Publisher batches of two rows at most, so that a small table makes
// several deliveries.
class SmallBatches final : public PayloadDecoder, private dbf::RecordBatchSink {
 public:
  SmallBatches() : table_(TableStream::Make(TableFormat::kDbf, *this, 2).value()) {}
  Status Feed(std::span<const std::uint8_t> bytes) override { return table_->Feed(bytes); }
  Status Finish() override { return table_->Finish(); }
  std::vector<std::shared_ptr<arrow::RecordBatch>> TakeBatches() override { return std::exchange(batches_, {}); }
  std::vector<ProcessingStep> steps() const override { return {}; }

 private:
  Status Accept(std::shared_ptr<arrow::RecordBatch> batch) override {
    batches_.push_back(std::move(batch));
    return {};
  }
  std::unique_ptr<TableStream> table_;
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches_;
};

const std::vector<FieldSpec> kFields = {{"NOME", 'C', 40}, {"IDADE", 'N', 3}};

Bytes Table(const std::string& first_name) {
  std::vector<std::string> records;
  for (int i = 0; i < 9; ++i) {
    records.push_back(dbf::testing::Record({i == 0 ? first_name : "PESSOA " + std::to_string(i), std::to_string(i)},
                                           kFields));
  }
  return dbf::testing::MakeDbf(kFields, records);
}

Bytes Prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)); }

struct Outcome {
  Result<StreamedFile> streamed;
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
};

Outcome Stream(std::vector<Attempt> attempts) {
  auto runtime = AsyncRuntime::Start(1).value();
  const ScriptedTransport transport(std::move(attempts));
  BatchCollector collected;
  auto streamed = runtime->BlockOn(StreamFile(
      transport, "ftp://servidor/TABELA.dbf",
      []() -> Result<std::unique_ptr<PayloadDecoder>> { return std::make_unique<SmallBatches>(); }, collected));
  return {std::move(streamed), std::move(collected.batches)};
}

// An attempt that breaks after some batches went on: the next one decodes
// the file again, and the rows already handed on are not handed on twice.
TEST(StreamedDownloadTest, RetriedDownloadHandsOnEachRowOnce) {
  const Bytes table = Table("PRIMEIRA PESSOA");
  const auto whole = dbf::ReadDbf(table).value();
  for (const std::size_t cut : {std::size_t{40}, std::size_t{200}, table.size() - 3, table.size()}) {
    SCOPED_TRACE(cut);
    const Outcome outcome = Stream({{Prefix(table, cut), true}, {Prefix(table, cut / 2), true}, {table}});
    ASSERT_TRUE(outcome.streamed.has_value()) << outcome.streamed.error().Display();
    EXPECT_EQ(outcome.streamed->rows, 9);
    EXPECT_EQ(outcome.streamed->file.sha256, Sha256Hex(table));
    EXPECT_EQ(outcome.streamed->file.size_bytes, table.size());
    const auto joined = arrow::ConcatenateRecordBatches(outcome.batches).ValueOrDie();
    EXPECT_TRUE(joined->Equals(*whole)) << joined->ToString();
  }
}

// Rows already handed on came from bytes that a later attempt must repeat:
// a file replaced on the server meanwhile is refused, not spliced.
TEST(StreamedDownloadTest, FileChangedBetweenAttemptsFailsTheDownload) {
  const Bytes table = Table("PRIMEIRA PESSOA");
  const Bytes changed = Table("OUTRA PESSOA");
  for (const Bytes& second : {changed, Prefix(table, table.size() / 2)}) {
    const Outcome outcome = Stream({{Prefix(table, table.size() - 20), true}, {second}});
    ASSERT_FALSE(outcome.streamed.has_value());
    EXPECT_NE(outcome.streamed.error().Display().find("mudou no servidor durante o download"), std::string::npos)
        << outcome.streamed.error().Display();
  }
}

}  // namespace
}  // namespace zelnora::sources
