#pragma once

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "io/transport/payload_transport.h"
#include "sources/fetch_request.h"
#include "sources/request_shape.h"

namespace arrow {
class RecordBatch;
class Schema;
}  // namespace arrow

namespace zelnora::sources {

/// How a source describes itself. The texts other than the coverage code are
/// constants of the program.
struct SourceMetadata {
  std::string_view id;
  std::string_view name;
  std::string_view publisher;
  std::string_view periodicity;
  std::string_view spatial_granularity;
  CoverageArea coverage;
  std::uint16_t first_year = 0;
  std::uint16_t last_year = 0;
  /// Group code 0 to 6.
  std::uint8_t category = 0;
  /// Two one-byte fields reserved by the catalog format; 0 in every source.
  std::uint8_t reserved_a = 0;
  std::uint8_t reserved_b = 0;
};

/// The shared components a source fetches and decodes with. Owned by the
/// engine core, handed to every fetch by reference; immutable. What only one
/// family decodes with (the `.dbc` decompressor of the DATASUS sources)
/// belongs to that family.
struct Infrastructure {
  std::shared_ptr<const transport::PayloadTransport> transport;
};

/// One file a fetch downloaded: where from, the SHA-256 of its raw bytes (64
/// lower-case hexadecimal digits) and when its download completed.
struct DownloadedFile {
  std::string location;
  std::string sha256;
  std::chrono::system_clock::time_point completed_at;
  std::uint64_t size_bytes = 0;
};

/// One thing done to the data, as the provenance manifest lists it: a short
/// operator name ("dbc_decompress", "dbf_decode", "canonical_mapping", ...)
/// and a small JSON object of details.
struct ProcessingStep {
  std::string op;
  nlohmann::json details = nlohmann::json::object();
};

/// Batches decoded from one payload, with the steps that decoding took.
struct DecodedPayload {
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  std::vector<ProcessingStep> steps;
};

/// What a source's fetch produced: its batches, every file it downloaded in
/// download order, and the decoding steps in the order they ran.
struct SourceFetch {
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  std::vector<DownloadedFile> downloads;
  std::vector<ProcessingStep> steps;
};

/// One public dataset. Sources hold no state: every operation is a pure
/// function of its arguments, so one object serves any number of concurrent
/// fetches.
class DataSource {
 public:
  virtual ~DataSource() = default;

  virtual SourceMetadata metadata() const = 0;

  /// The canonical output schema, built anew on every call.
  virtual std::shared_ptr<arrow::Schema> schema() const = 0;

  /// What the source reads from a request: the engine refuses any other
  /// value before it downloads anything.
  virtual RequestShape request_shape() const = 0;

  /// The location of the primary download for `request`.
  virtual Result<std::string> primary_url(const FetchRequest& request) const = 0;

  /// Downloads and decodes the data of `request`. The returned operation
  /// does nothing until awaited, and borrows the source, the request and
  /// the infrastructure for its whole life. Transport errors pass unchanged.
  virtual asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                                     const Infrastructure& infrastructure) const = 0;

  /// Alternative download locations, in the order they are to be tried.
  virtual std::vector<std::string> mirror_urls(const FetchRequest& request) const;

  /// Maps a payload already downloaded from one of this source's locations
  /// (a mirror, for instance) onto the source's canonical batches, exactly
  /// as `fetch` maps what it downloads for `request`.
  virtual Result<DecodedPayload> decode_payload(std::span<const std::uint8_t> payload, const FetchRequest& request,
                                                const Infrastructure& infrastructure) const = 0;
};

}  // namespace zelnora::sources
