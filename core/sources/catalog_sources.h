#pragma once

#include <memory>
#include <vector>

#include "sources/data_source.h"

namespace zelnora::sources {

/// A new object of every source the engine offers, in the catalog's
/// registration order: the first batch (DATASUS, IBGE, MDS, environmental),
/// then the global sources. Each family contributes its own list.
std::vector<std::shared_ptr<const DataSource>> CatalogSources();

}  // namespace zelnora::sources
