#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "sources/catalog.h"
#include "sources/source_registry.h"

namespace zelnora::sources {
namespace {

TEST(Catalog, IdsAreUniqueAndGroupedByCategory) {
  const std::map<int, std::set<std::string_view>> expected = {
      {0, {"datasus.sih", "datasus.sinan", "datasus.siscan", "global.paho_plisa"}},
      {1, {"datasus.sim", "datasus.sinasc", "datasus.sipni"}},
      {2, {"datasus.sisvan", "ibge.censo", "ibge.pnad", "ibge.pof", "ibge.pense", "mds.cadunico", "global.worldpop"}},
      {3,
       {"environmental.inmet", "environmental.bdqueimadas", "environmental.prodes", "environmental.sisagua",
        "global.copernicus_era5", "global.openaq"}},
      {4, {"datasus.siasus", "datasus.cnes", "ibge.munic"}},
      {5, {"datasus.bps"}},
      {6, {"global.who_gho", "global.ihme_gbd"}},
  };
  std::map<int, std::set<std::string_view>> actual;
  for (const auto& entry : catalog::kEntries) {
    EXPECT_TRUE(actual[entry.category].insert(entry.id).second) << entry.id;
  }
  EXPECT_EQ(actual, expected);
}

TEST(Catalog, MetadataCarriesTheRowAndAFreshCoverage) {
  const SourceMetadata sim = catalog::Metadata(catalog::Find("datasus.sim"));
  EXPECT_EQ(sim.id, "datasus.sim");
  EXPECT_EQ(sim.name, "Sistema de Informações sobre Mortalidade (SIM/DATASUS)");
  EXPECT_EQ(sim.publisher, "Ministério da Saúde (Brasil)");
  EXPECT_EQ(sim.periodicity, "Diária / Anual");
  EXPECT_EQ(sim.spatial_granularity, "Municipal (IBGE 7 dígitos)");
  EXPECT_EQ(sim.coverage, CoverageArea(Country{"BRA"}));
  EXPECT_EQ(sim.first_year, 1979);
  EXPECT_EQ(sim.last_year, 2024);
  EXPECT_EQ(sim.category, 1);
  EXPECT_EQ(sim.reserved_a, 0);
  EXPECT_EQ(sim.reserved_b, 0);

  EXPECT_EQ(catalog::Metadata(catalog::Find("global.paho_plisa")).coverage,
            CoverageArea(ProgrammeArea{"PAHO_AMRO"}));
  EXPECT_EQ(catalog::Metadata(catalog::Find("global.openaq")).coverage, CoverageArea(Worldwide{}));
}

TEST(Catalog, RegistrationOrderIsTheFirstBatchThenTheGlobalSources) {
  std::string order;
  for (const auto& entry : catalog::kEntries) order += std::string(entry.id) + " ";
  EXPECT_EQ(order,
            "datasus.sim datasus.sinasc datasus.sih datasus.sinan datasus.siasus datasus.cnes datasus.sipni "
            "datasus.sisvan datasus.siscan datasus.bps ibge.censo ibge.pnad ibge.pof ibge.pense ibge.munic "
            "mds.cadunico environmental.inmet environmental.bdqueimadas environmental.prodes environmental.sisagua "
            "global.who_gho global.ihme_gbd global.copernicus_era5 global.worldpop global.paho_plisa global.openaq ");
}

TEST(Catalog, UrlJoinsSchemeHostAndPath) {
  EXPECT_EQ(catalog::Url(catalog::Find("datasus.bps").location, "/x/BPS_2023.dbc"),
            "ftp://ftp.datasus.gov.br/x/BPS_2023.dbc");
  EXPECT_EQ(catalog::Url(catalog::Find("environmental.prodes").location, "/y"), "http://terrabrasilis.dpi.inpe.br/y");
}

}  // namespace
}  // namespace zelnora::sources
