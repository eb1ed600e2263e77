#pragma once

#include <memory>

#include "sources/data_source.h"

// The social register of the Ministry of Social Development.
namespace zelnora::sources {

std::shared_ptr<const DataSource> MakeMdsCadUnicoSource();

}  // namespace zelnora::sources
