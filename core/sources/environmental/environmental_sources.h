#pragma once

#include <memory>

#include "sources/data_source.h"

// The environmental exposure sources, in their registration order.
namespace zelnora::sources {

std::shared_ptr<const DataSource> MakeEnvironmentalInmetSource();
std::shared_ptr<const DataSource> MakeEnvironmentalBdQueimadasSource();
std::shared_ptr<const DataSource> MakeEnvironmentalProdesSource();
std::shared_ptr<const DataSource> MakeEnvironmentalSisaguaSource();

}  // namespace zelnora::sources
