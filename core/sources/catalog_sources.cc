/*
 * Builds one vector of every catalog source by moving each family's list onto its end in a fixed
 * order: DATASUS, IBGE, MDS, environmental, then global.
 */
#include "sources/catalog_sources.h"

#include <iterator>

#include "sources/datasus/datasus_sources.h"
#include "sources/environmental/environmental_sources.h"
#include "sources/global/global_sources.h"
#include "sources/surveys/ibge_sources.h"
#include "sources/surveys/mds_sources.h"

namespace zelnora::sources {
namespace {

using SourceList = std::vector<std::shared_ptr<const DataSource>>;

// Moves the shared pointers out of `family`, which is taken by value, so no reference counts are
// copied; the family's own order is kept.
void Append(SourceList& sources, SourceList family) {
  sources.insert(sources.end(), std::make_move_iterator(family.begin()), std::make_move_iterator(family.end()));
}

}  // namespace

SourceList CatalogSources() {
  SourceList sources;
  // First batch.
  Append(sources, datasus::DatasusSources());
  // The order of these Append calls is the order of the returned list.
  Append(sources, {MakeIbgeCensoSource(), MakeIbgePnadSource(), MakeIbgePofSource(), MakeIbgePenseSource(),
                   MakeIbgeMunicSource()});
  Append(sources, {MakeMdsCadUnicoSource()});
  Append(sources, {MakeEnvironmentalInmetSource(), MakeEnvironmentalBdQueimadasSource(),
                   MakeEnvironmentalProdesSource(), MakeEnvironmentalSisaguaSource()});
  // Second batch.
  Append(sources, {MakeGlobalWhoGhoSource(), MakeGlobalIhmeGbdSource(), MakeGlobalCopernicusEra5Source(),
                   MakeGlobalWorldPopSource(), MakeGlobalPahoPlisaSource(), MakeGlobalOpenAqSource()});
  return sources;
}

}  // namespace zelnora::sources
