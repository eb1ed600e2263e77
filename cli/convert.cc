#include "convert.h"

#include <arrow/api.h>
#include <arrow/csv/writer.h>
#include <arrow/io/file.h>
#include <arrow/ipc/writer.h>
#include <fmt/format.h>
#include <parquet/arrow/writer.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "codecs/table_stream.h"
#include "io/file_blocks.h"
#include "remote_input.h"
#include "io/system_error_text.h"

namespace zelnora::cli {
namespace {

constexpr std::size_t kReadBlockBytes = 256 * 1024;

CoreError FileError(std::string_view action, const std::filesystem::path& path, std::error_code code) {
  return CoreError::Io(fmt::format("{} '{}': {}", action, path.string(), DescribeSystemError(code)));
}

// Writes the table a batch at a time as the decoders produce it: Parquet
// gets a row group per batch, CSV its header once. Memory holds the batch
// being written, never the table.
class TableWriter final : public dbf::RecordBatchSink {
 public:
  TableWriter(OutputFormat format, std::filesystem::path path) : format_(format), path_(std::move(path)) {}

  Status Accept(std::shared_ptr<arrow::RecordBatch> batch) override { return Checked(Write(std::move(batch))); }

  /// Ends the file; nothing is written after this.
  Status Close() {
    arrow::Status closed = arrow::Status::OK();
    if (parquet_) closed = parquet_->Close();
    if (csv_ && closed.ok()) closed = csv_->Close();
    if (file_ && closed.ok()) closed = file_->Close();
    return Checked(closed);
  }

 private:
  arrow::Status Write(std::shared_ptr<arrow::RecordBatch> batch) {
    if (!file_) {
      ARROW_ASSIGN_OR_RAISE(file_, arrow::io::FileOutputStream::Open(path_.string()));
      if (format_ == OutputFormat::kCsv) {
        ARROW_ASSIGN_OR_RAISE(csv_,
                              arrow::csv::MakeCSVWriter(file_, batch->schema(), arrow::csv::WriteOptions::Defaults()));
      } else {
        ARROW_ASSIGN_OR_RAISE(parquet_, parquet::arrow::FileWriter::Open(*batch->schema(), arrow::default_memory_pool(),
                                                                         file_));
      }
    }
    if (csv_) return csv_->WriteRecordBatch(*batch);
    const std::int64_t rows = std::max<std::int64_t>(1, batch->num_rows());
    ARROW_ASSIGN_OR_RAISE(auto table, arrow::Table::FromRecordBatches({std::move(batch)}));
    return parquet_->WriteTable(*table, rows);
  }

  Status Checked(const arrow::Status& status) const {
    if (status.ok()) return {};
    return Fail(CoreError::Io(fmt::format("não foi possível gravar '{}': {}", path_.string(), status.ToString())));
  }

  OutputFormat format_;
  std::filesystem::path path_;
  std::shared_ptr<arrow::io::FileOutputStream> file_;
  std::unique_ptr<parquet::arrow::FileWriter> parquet_;
  std::shared_ptr<arrow::ipc::RecordBatchWriter> csv_;
};

// Decodes the input as it arrives and writes the table to `staging`. A
// download that starts over (a retried attempt) starts the file over too.
class Converter final : public transport::PayloadSink {
 public:
  Converter(const Conversion& conversion, std::filesystem::path staging)
      : conversion_(conversion), staging_(std::move(staging)) {}

  Status Restart(std::optional<std::uint64_t> /*announced*/) override {
    table_.reset();
    writer_.emplace(conversion_.output_format, staging_);
    auto table = TableStream::Make(conversion_.input_format, *writer_);
    if (!table) return Fail(std::move(table.error()));
    table_ = std::move(*table);
    return {};
  }

  Result<std::span<std::uint8_t>> WritableSpace() override {
    if (!block_) block_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBlockBytes);
    return std::span<std::uint8_t>(block_.get(), kReadBlockBytes);
  }

  asio::awaitable<Status> Commit(std::size_t count) override { co_return Feed({block_.get(), count}); }

  Status Feed(std::span<const std::uint8_t> bytes) { return table_->Feed(bytes); }

  Status Finish() {
    if (Status finished = table_->Finish(); !finished) return finished;
    return writer_->Close();
  }

 private:
  const Conversion& conversion_;
  std::filesystem::path staging_;
  std::optional<TableWriter> writer_;
  std::unique_ptr<TableStream> table_;
  std::unique_ptr<std::uint8_t[]> block_;
};

Status ConvertTo(const Conversion& conversion, const std::filesystem::path& staging) {
  Converter converter(conversion, staging);
  if (IsFtpUrl(conversion.input.native())) {
    if (Status downloaded = StreamInput(conversion.input.native(), converter); !downloaded) return downloaded;
  } else {
    if (Status started = converter.Restart(std::nullopt); !started) return started;
    if (Status read = ReadFileBlocks(conversion.input, [&converter](auto block) { return converter.Feed(block); });
        !read) {
      return read;
    }
  }
  return converter.Finish();
}

// A name in the output's own directory, so that the final rename stays on
// one file system and is atomic.
std::filesystem::path StagingPath(const std::filesystem::path& output) {
  std::filesystem::path staging = output;
  staging.replace_filename(fmt::format(".{}.{}.tmp", output.filename().string(), ::getpid()));
  return staging;
}

}  // namespace

Status Convert(const Conversion& conversion) {
  std::error_code same_error;
  if (std::filesystem::equivalent(conversion.input, conversion.output, same_error)) {
    return Fail(CoreError::Validation(
        fmt::format("o arquivo de saída '{}' é o próprio arquivo de entrada", conversion.output.string())));
  }
  const std::filesystem::path staging = StagingPath(conversion.output);
  std::error_code ignored;
  if (Status converted = ConvertTo(conversion, staging); !converted) {
    std::filesystem::remove(staging, ignored);
    return converted;
  }
  std::error_code rename_error;
  std::filesystem::rename(staging, conversion.output, rename_error);
  if (rename_error) {
    std::filesystem::remove(staging, ignored);
    return Fail(FileError("não foi possível gravar", conversion.output, rename_error));
  }
  return {};
}

}  // namespace zelnora::cli
