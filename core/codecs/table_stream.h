#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "base/error.h"
#include "codecs/blast/dbc_stream.h"
#include "codecs/dbf/reader.h"

namespace zelnora {

/// How a publisher's table file is stored.
enum class TableFormat : std::uint8_t {
  /// A DATASUS `.dbc` file: a DBF table with compressed records.
  kDbc,
  /// A plain DBF table.
  kDbf,
};

/// How the file at `path` is stored, by its extension in any letter case
/// (".dbc" or ".dbf"); a `Validation` error for any other.
Result<TableFormat> TableFormatOf(const std::filesystem::path& path);

/// A `.dbc` or DBF file that arrives in pieces, decoded as it comes into
/// record batches of the publisher's columns, of bounded size, handed to
/// `batches`. Memory holds the explode window, a partial record and the
/// batch being filled, whatever the size of the file. The errors are those
/// of the `.dbc` container and of the DBF reader.
class TableStream {
 public:
  /// Fails only when the `.dbc` tables cannot be built.
  static Result<std::unique_ptr<TableStream>> Make(TableFormat format, dbf::RecordBatchSink& batches,
                                                   std::optional<std::int64_t> max_batch_rows = std::nullopt);

  Status Feed(std::span<const std::uint8_t> bytes);
  /// The file is complete: the last batch goes out, or the reason the
  /// table is not whole.
  Status Finish();

  /// Bytes of the file given so far, and of the DBF table they held.
  std::uint64_t input_bytes() const noexcept { return input_bytes_; }
  std::uint64_t dbf_bytes() const noexcept { return dbc_ ? dbc_->output_bytes() : input_bytes_; }
  /// Rows decoded so far, and the table's columns once its header is in.
  std::int64_t num_rows() const noexcept { return dbf_.num_rows(); }
  std::int64_t num_columns() const noexcept { return dbf_.num_columns(); }

 private:
  TableStream(dbf::RecordBatchSink& batches, std::optional<std::int64_t> max_batch_rows) : dbf_(batches, max_batch_rows) {}

  dbf::DbfStreamReader dbf_;
  std::optional<blast::DbcStream> dbc_;
  std::uint64_t input_bytes_ = 0;
};

}  // namespace zelnora
