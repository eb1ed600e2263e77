/*
 * Registers the catalog source "global.paho_plisa" as a mapped source. Its location comes from the
 * shared YearCountryLocation helper, and its column rules map the publisher's table onto ten
 * canonical columns. Each rule names the publisher columns it accepts and a value to use when none
 * is read.
 */
#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/global/global_sources.h"

namespace zelnora::sources {
namespace {

using namespace rules;

class PahoPlisaSource final : public CatalogSource<"global.paho_plisa", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override { return YearCountryLocation(request); }

  std::vector<ColumnRule> columns() const override {
    // subnational_iso is the only rule here given no fallback value. The report id rule takes the
    // prefix "PLISA_".
    return {
        RowId("report_id", {"report_id", "id"}, "PLISA_"),
        Text("disease_name", {"disease", "agravo"}, "Dengue"),
        Text("country_iso3", {"country_code", "iso3"}, "BRA"),
        TextOrNull("subnational_iso", {"subnational_code", "state"}),
        U16("epidemiological_year", {"epi_year", "ano"}, 2024),
        U8("epidemiological_week", {"epi_week", "se"}, 1),
        U32("suspected_cases", {"suspected", "casos_suspeitos"}, 0),
        U32("confirmed_cases", {"confirmed", "casos_confirmados"}, 0),
        U32("severe_cases", {"severe", "casos_graves"}, 0),
        U32("deaths", {"deaths", "obitos"}, 0),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeGlobalPahoPlisaSource() { return std::make_shared<PahoPlisaSource>(); }

}  // namespace zelnora::sources
