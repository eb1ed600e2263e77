#pragma once

#include <memory>

#include "sources/data_source.h"

// The IBGE surveys. ibge.censo and ibge.pnad map their tables; ibge.munic,
// ibge.pense and ibge.pof download an archive that is not opened.
namespace zelnora::sources {

std::shared_ptr<const DataSource> MakeIbgeCensoSource();
std::shared_ptr<const DataSource> MakeIbgePnadSource();
std::shared_ptr<const DataSource> MakeIbgePofSource();
std::shared_ptr<const DataSource> MakeIbgePenseSource();
std::shared_ptr<const DataSource> MakeIbgeMunicSource();

/// The PNAD quarter of a reference month: 1 without a month, otherwise
/// (month - 1) / 3 + 1 with month 0 counted as 1. Months past 12 are not
/// refused: they continue the arithmetic (13 gives 5).
unsigned PnadQuarter(const FetchRequest& request);

}  // namespace zelnora::sources
