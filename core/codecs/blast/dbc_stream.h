#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "codecs/blast/explode.h"
#include "codecs/byte_sink.h"

namespace zelnora::blast {

class DbcDecompressor;

/// Unpacks a `.dbc` file that arrives in pieces into the bytes of its DBF
/// file, handed to a sink as they are produced: the DBF header first, its
/// last byte rebuilt as the terminator, then the records a block at a time.
/// Holds the header while it arrives and the explode window, never the
/// file. Fails with a `Decompression` error as `DbcDecompressor::Decompress`
/// does, a record area expanding beyond its declared table included, found
/// before the excess is produced.
class DbcStream {
 public:
  /// `decompressor` lends its tables and must outlive the stream.
  explicit DbcStream(const DbcDecompressor& decompressor) : decompressor_(decompressor) {}

  /// The next bytes of the file.
  Status Feed(std::span<const std::uint8_t> bytes, ByteSink& sink);
  /// The file is complete; fails when it ended before its records did.
  Status Finish(ByteSink& sink);

  /// Bytes of the `.dbc` file given so far.
  std::uint64_t input_bytes() const noexcept { return input_bytes_; }
  /// Bytes of the DBF file handed to the sink so far.
  std::uint64_t output_bytes() const noexcept;

 private:
  Status Collect(std::span<const std::uint8_t>& bytes, ByteSink& sink);
  Status Check(Result<ExplodeEnd> end) const;

  const DbcDecompressor& decompressor_;
  std::uint64_t input_bytes_ = 0;
  // The header and checksum while they arrive; released once passed.
  std::vector<std::uint8_t> head_;
  std::size_t header_size_ = 0;
  std::optional<ExplodeStream> records_;
  std::uint64_t max_record_bytes_ = 0;
  std::uint32_t declared_count_ = 0;
  std::uint16_t declared_length_ = 0;
};

}  // namespace zelnora::blast
