/*
 * Declares one factory per DATASUS information system, each returning a shared const data source,
 * and the function that lists them all.
 */
#pragma once

#include <memory>
#include <vector>

#include "sources/data_source.h"

namespace zelnora::sources::datasus {

// `DatasusSources` calls every factory on each of its calls, in the order declared here.
std::shared_ptr<const DataSource> MakeSimSource();
std::shared_ptr<const DataSource> MakeSinascSource();
std::shared_ptr<const DataSource> MakeSihSource();
std::shared_ptr<const DataSource> MakeSinanSource();
std::shared_ptr<const DataSource> MakeSiasusSource();
std::shared_ptr<const DataSource> MakeCnesSource();
std::shared_ptr<const DataSource> MakeSipniSource();
std::shared_ptr<const DataSource> MakeSisvanSource();
std::shared_ptr<const DataSource> MakeSiscanSource();
std::shared_ptr<const DataSource> MakeBpsSource();

/// The ten DATASUS sources, in the catalog's order.
std::vector<std::shared_ptr<const DataSource>> DatasusSources();

}  // namespace zelnora::sources::datasus
