/*
 * Declares one factory per international source. Each hands out its source behind a shared pointer
 * to a const `DataSource`.
 */
#pragma once

#include <memory>

#include "sources/data_source.h"

// The international sources, in their registration order.
namespace zelnora::sources {

std::shared_ptr<const DataSource> MakeGlobalWhoGhoSource();
std::shared_ptr<const DataSource> MakeGlobalIhmeGbdSource();
std::shared_ptr<const DataSource> MakeGlobalCopernicusEra5Source();
std::shared_ptr<const DataSource> MakeGlobalWorldPopSource();
std::shared_ptr<const DataSource> MakeGlobalPahoPlisaSource();
std::shared_ptr<const DataSource> MakeGlobalOpenAqSource();

}  // namespace zelnora::sources
