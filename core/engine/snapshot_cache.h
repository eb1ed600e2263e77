#pragma once

#include <arrow/type_fwd.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "engine/fetch_notice.h"
#include "engine/provenance_trail.h"
#include "io/cache/snapshot_key.h"
#include "sources/data_source.h"
#include "sources/fetch_request.h"

namespace zelnora {

/// The request `request` as the snapshot cache keys it: jurisdiction
/// upper-cased ("BR" when absent), year, month and every extra filter.
SnapshotKey SnapshotKeyOf(const FetchRequest& request);

/// Whether `request` goes through the snapshot cache the options configure.
/// Snapshots hold harmonised municipality codes, so a request for the codes
/// as published neither stores nor is served one.
bool UsesSnapshotCache(const FetchRequest& request, const FetchOptions& options);

/// Stores freshly fetched `batches` (of `source`'s schema) as one snapshot
/// of `request`, when it uses the snapshot cache, and records it in
/// `trail`. A cache problem never fails the fetch: it becomes a notice of
/// kind `kCache`, naming the path and the cause, and the data goes on.
void StoreFetchedSnapshot(const std::vector<std::shared_ptr<arrow::RecordBatch>>& batches,
                          const FetchRequest& request, const sources::DataSource& source, const FetchOptions& options,
                          ProvenanceTrail& trail, std::vector<FetchNotice>& notices);

/// The newest valid snapshot of exactly `request` in the configured cache,
/// as the working batch, recorded in `trail` and announced by a
/// `kStaleData` notice naming its creation time and `primary_error`.
/// Snapshots that fail their checks are skipped with `kCache` notices.
/// Nothing when no snapshot can serve; fails with `Cache` when the cache
/// directory cannot be created.
Result<std::optional<std::shared_ptr<arrow::RecordBatch>>> LoadCachedSnapshot(
    const FetchRequest& request, const sources::DataSource& source, const FetchOptions& options,
    const CoreError& primary_error, ProvenanceTrail& trail, std::vector<FetchNotice>& notices);

}  // namespace zelnora
