/*
 * Checks the source catalog. It verifies that ids are unique and sorted into the expected
 * categories, that metadata carries the catalog values, and the order in which sources are
 * registered. It also checks how a location pattern and a FetchRequest combine into a URL or path.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sources/catalog.h"
#include "sources/hosts.h"
#include "sources/location.h"
#include "sources/source_registry.h"

namespace zelnora::sources {
namespace {

// Metadata of every catalog source, in registration order, which the order test relies on.
std::vector<SourceMetadata> CatalogMetadata() {
  std::vector<SourceMetadata> metadata;
  for (const auto& source : catalog::Sources()) metadata.push_back(source->metadata());
  return metadata;
}

SourceMetadata MetadataOf(std::string_view id) {
  for (SourceMetadata metadata : CatalogMetadata()) {
    if (metadata.id == id) return metadata;
  }
  // A missing id fails the test but returns default metadata, so the caller's checks still run and
  // fail.
  ADD_FAILURE() << id << " is not in the catalog";
  return {};
}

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
  for (const SourceMetadata& metadata : CatalogMetadata()) {
    // A repeated id within one category fails the insert; one listed under two categories shows up
    // in the map comparison.
    EXPECT_TRUE(actual[metadata.category].insert(metadata.id).second) << metadata.id;
  }
  EXPECT_EQ(actual, expected);
}

TEST(Catalog, MetadataCarriesTheRowAndAFreshCoverage) {
  const SourceMetadata sim = MetadataOf("datasus.sim");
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

  // The other two coverage alternatives, each checked on one source.
  EXPECT_EQ(MetadataOf("global.paho_plisa").coverage, CoverageArea(ProgrammeArea{"PAHO_AMRO"}));
  EXPECT_EQ(MetadataOf("global.openaq").coverage, CoverageArea(Worldwide{}));
}

TEST(Catalog, RegistrationOrderIsTheFirstBatchThenTheGlobalSources) {
  std::string order;
  for (const SourceMetadata& metadata : CatalogMetadata()) order += std::string(metadata.id) + " ";
  // Each id is followed by a space, so the expected text ends in one.
  EXPECT_EQ(order,
            "datasus.sim datasus.sinasc datasus.sih datasus.sinan datasus.siasus datasus.cnes datasus.sipni "
            "datasus.sisvan datasus.siscan datasus.bps ibge.censo ibge.pnad ibge.pof ibge.pense ibge.munic "
            "mds.cadunico environmental.inmet environmental.bdqueimadas environmental.prodes environmental.sisagua "
            "global.who_gho global.ihme_gbd global.copernicus_era5 global.worldpop global.paho_plisa global.openaq ");
}

TEST(Location, UrlJoinsSchemeHostAndTheFilledPath) {
  FetchRequest request;
  request.year = 2023;
  // The single {} takes the request's year, 2023.
  EXPECT_EQ(FormatUrl(At(kFtp, hosts::kDatasusFtp, "/x/BPS_{}.dbc", kYear), request),
            "ftp://ftp.datasus.gov.br/x/BPS_2023.dbc");
  EXPECT_EQ(FormatUrl(At(kHttp, hosts::kInpeTerraBrasilis, "/y"), request), "http://terrabrasilis.dpi.inpe.br/y");
  // Format specs pad numbers; the texts take the request's case or a mapped one.
  request.jurisdiction = "áç";
  request.extra_filters = {{"k", "Vv"}};
  // The year 2023 gives 23 and the unset month prints as 01. Both Jurisdiction parts read "áç",
  // the second uppercased to "ÁÇ", so "BR" is not used.
  EXPECT_EQ(FormatPath(At(kFtp, "", "/{:02}{:02}/{}{}", kYearOfCentury, kMonth, Jurisdiction("BR"),
                          Jurisdiction("BR", LetterCase::kUpper)),
                       request),
            "/2301/áçÁÇ");
  // Only the exact key is read.
  EXPECT_EQ(FormatPath(At(kFtp, "", "/{}/{}", Filter("k", "D", LetterCase::kLower), Filter("K", "D")), request),
            "/vv/D");
}

}  // namespace
}  // namespace zelnora::sources
