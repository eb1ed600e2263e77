#pragma once

#include <arrow/type_fwd.h>
#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/fetch_notice.h"
#include "engine/provenance_trail.h"
#include "sources/data_source.h"
#include "sources/fetch_request.h"

namespace zelnora {

/// What the contingency chain works with; everything is borrowed from the
/// running fetch, which outlives the chain.
struct ContingencyInputs {
  const sources::DataSource& source;
  const sources::Infrastructure& infrastructure;
  const FetchRequest& request;
  const FetchOptions& options;
  /// The source's own location for the request.
  const std::string& primary_url;
  /// The source's mirrors, in the order they are to be tried.
  const std::vector<std::string>& mirror_urls;
  /// The failure of the source's own fetch.
  const CoreError& primary_error;
  /// Where the chain tells what the caller should know (cache served,
  /// snapshots skipped).
  std::vector<FetchNotice>& notices;
};

/// Data that replaces a failed primary fetch.
struct ContingencyData {
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  /// Served from a cached snapshot rather than downloaded.
  bool from_cache = false;
};

/// The batches that replace a failed primary fetch: the first mirror that
/// answers (mapped onto the source's schema, or replaced by a second fetch
/// of the source when that one succeeds), else the newest valid snapshot
/// of the same request when a cache is configured. Reports its progress
/// lines as notices as it goes (and prints them when asked) and records
/// every payload it uses in `trail`. Fails with `NotFound` when every
/// location the transport reaches answered that it has no such file, with
/// the primary failure itself when it was not the transport's (a damaged
/// file), and with `Degraded` when the servers could not be reached.
asio::awaitable<Result<ContingencyData>> RunContingencyChain(ContingencyInputs inputs, ProvenanceTrail& trail);

}  // namespace zelnora
