#pragma once

#include <memory>
#include <vector>

#include "sources/data_source.h"

namespace zelnora::sources::catalog {

/// A new object of every source the engine offers, each built from its own
/// table, in registration order: the first batch (DATASUS, IBGE, MDS,
/// environmental), then the global sources.
std::vector<std::shared_ptr<const DataSource>> Sources();

}  // namespace zelnora::sources::catalog
