#include "sources/catalog_sources.h"

#include "sources/environmental/environmental_sources.h"
#include "sources/global/global_sources.h"
#include "sources/ibge/ibge_sources.h"
#include "sources/mds/mds_sources.h"

namespace zelnora::sources {

std::vector<std::shared_ptr<const DataSource>> CatalogSources() {
  std::vector<std::shared_ptr<const DataSource>> sources;
  for (auto make : {
           // the first batch
           &MakeIbgeCensoSource,
           &MakeIbgePnadSource,
           &MakeIbgePofSource,
           &MakeIbgePenseSource,
           &MakeIbgeMunicSource,
           &MakeMdsCadUnicoSource,
           &MakeEnvironmentalInmetSource,
           &MakeEnvironmentalBdQueimadasSource,
           &MakeEnvironmentalProdesSource,
           &MakeEnvironmentalSisaguaSource,
           // the second batch
           &MakeGlobalWhoGhoSource,
           &MakeGlobalIhmeGbdSource,
           &MakeGlobalCopernicusEra5Source,
           &MakeGlobalWorldPopSource,
           &MakeGlobalPahoPlisaSource,
           &MakeGlobalOpenAqSource,
       }) {
    sources.push_back(make());
  }
  return sources;
}

}  // namespace zelnora::sources
