/*
 * Carries out a Conversion. The input bytes are read from disk or downloaded from FTP,
 * decompressed unless they are already DBF, and decoded by ReadDbf into one record batch. The
 * batch is written to a staging file beside the output and then renamed into place. Each step
 * returns its failure as a CoreError, and the staging file is removed if writing or renaming
 * fails.
 */
#include "convert.h"

#include <arrow/api.h>
#include <arrow/csv/writer.h>
#include <arrow/io/file.h>
#include <fmt/format.h>
#include <parquet/arrow/writer.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "codecs/dbf/reader.h"
#include "remote_input.h"
#include "io/system_error_text.h"

namespace zelnora::cli {
namespace {

// Deleter that closes the file on every return path of ReadWholeFile.
struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

CoreError FileError(std::string_view action, const std::filesystem::path& path, std::error_code code) {
  return CoreError::Io(fmt::format("{} '{}': {}", action, path.string(), DescribeSystemError(code)));
}

// The reservation uses the file size when it can be read; if it cannot, reading goes on without
// it. A short fread ends the loop, and ferror then tells a read error apart from end of file.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail(FileError("não foi possível abrir", path, {errno, std::generic_category()}));
  std::vector<std::uint8_t> bytes;
  std::error_code size_error;
  const auto size = std::filesystem::file_size(path, size_error);
  if (!size_error) bytes.reserve(size);
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t read = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + read);
    if (read < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return Fail(FileError("não foi possível ler", path, {errno, std::generic_category()}));
  return bytes;
}

// DBF input is returned as read. Any other format goes through DbcDecompressor.
Result<std::vector<std::uint8_t>> DbfBytes(const Conversion& conversion) {
  auto bytes = IsFtpUrl(conversion.input.native()) ? DownloadInput(conversion.input.native())
                                                   : ReadWholeFile(conversion.input);
  if (!bytes) return Fail(bytes.error());
  if (conversion.input_format == InputFormat::kDbf) return bytes;
  const auto decompressor = blast::DbcDecompressor::Make();
  if (!decompressor) return Fail(decompressor.error());
  return decompressor->Decompress(*bytes);
}

// CSV is written straight from the batch, while Parquet first wraps the single batch in a Table. A
// failure in Close is reported like any other write failure.
arrow::Status WriteBatch(const std::shared_ptr<arrow::RecordBatch>& batch, OutputFormat format, const std::filesystem::path& path) {
  ARROW_ASSIGN_OR_RAISE(auto stream, arrow::io::FileOutputStream::Open(path.string()));
  switch (format) {
    case OutputFormat::kCsv:
      ARROW_RETURN_NOT_OK(arrow::csv::WriteCSV(*batch, arrow::csv::WriteOptions::Defaults(), stream.get()));
      break;
    case OutputFormat::kParquet: {
      ARROW_ASSIGN_OR_RAISE(auto table, arrow::Table::FromRecordBatches({batch}));
      ARROW_RETURN_NOT_OK(parquet::arrow::WriteTable(*table, arrow::default_memory_pool(), stream));
      break;
    }
  }
  return stream->Close();
}

// A name in the output's own directory, so that the final rename stays on
// one file system and is atomic.
std::filesystem::path StagingPath(const std::filesystem::path& output) {
  std::filesystem::path staging = output;
  // Example: output "out/RD.parquet" under process 4242 gives "out/.RD.parquet.4242.tmp". The
  // process id keeps concurrent runs apart.
  staging.replace_filename(fmt::format(".{}.{}.tmp", output.filename().string(), ::getpid()));
  return staging;
}

}  // namespace

Status Convert(const Conversion& conversion) {
  std::error_code same_error;
  // equivalent reports false with an error when the output does not exist yet, or when the input
  // is an FTP URL. So only an existing file reached by both paths, including through links, is
  // refused.
  if (std::filesystem::equivalent(conversion.input, conversion.output, same_error)) {
    return Fail(CoreError::Validation(
        fmt::format("o arquivo de saída '{}' é o próprio arquivo de entrada", conversion.output.string())));
  }
  auto dbf = DbfBytes(conversion);
  if (!dbf) return Fail(dbf.error());
  auto batch = dbf::ReadDbf(*dbf);
  if (!batch) return Fail(batch.error());

  const std::filesystem::path staging = StagingPath(conversion.output);
  const arrow::Status written = WriteBatch(*batch, conversion.output_format, staging);
  std::error_code ignored;
  if (!written.ok()) {
    // Failure to remove the staging file is ignored, so the write error is the one reported.
    std::filesystem::remove(staging, ignored);
    return Fail(CoreError::Io(
        fmt::format("não foi possível gravar '{}': {}", conversion.output.string(), written.ToString())));
  }
  std::error_code rename_error;
  // std::filesystem::rename replaces an existing output file.
  std::filesystem::rename(staging, conversion.output, rename_error);
  if (rename_error) {
    std::filesystem::remove(staging, ignored);
    return Fail(FileError("não foi possível gravar", conversion.output, rename_error));
  }
  return {};
}

}  // namespace zelnora::cli
