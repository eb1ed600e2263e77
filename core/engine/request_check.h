#pragma once

#include "base/error.h"
#include "sources/data_source.h"
#include "sources/fetch_request.h"

namespace zelnora {

/// Checks `request` against what `source` reads, before anything touches the
/// network or the disk, and puts its jurisdiction in the one form every file
/// name and cache partition uses: trimmed and upper case. Fails with
/// `Validation`, naming what the source accepts, when the jurisdiction is not
/// one the source tells apart, the year lies outside its catalog coverage,
/// the month is not 1 to 12 or is given to a source of yearly files, or an
/// `extra_filters` key is not one the source reads or its value is not 1 to
/// 16 ASCII letters, digits or "_".
Status CheckRequest(const sources::DataSource& source, FetchRequest& request);

}  // namespace zelnora
