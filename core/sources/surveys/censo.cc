/*
 * Defines the population census source, a catalog-bound mapped source. location names a Parquet
 * file after the lower-cased jurisdiction and the year; columns maps publisher fields, each with
 * two candidate names, onto sector, population, household and income outputs. MakeIbgeCensoSource
 * exposes it as a shared DataSource.
 */
#include <fmt/format.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/surveys/ibge_sources.h"
#include "sources/request_values.h"

namespace zelnora::sources {
namespace {

using namespace rules;

class CensoSource final : public CatalogSource<"ibge.censo", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override {
    const auto file = fmt::format("censo_{}_{}.parquet", LowerJurisdictionOr(request, "BR"), request.year);
    // The path template receives the year first and then the file name; year 2022 with
    // jurisdiction "RJ" gives censo_rj_2022.parquet.
    return catalog::Url(kEntry.location, fmt::format(kEntry.location.path, request.year, file));
  }

  std::vector<ColumnRule> columns() const override {
    return {
        RowId("census_sector_id", {"CD_SETOR", "ID_SETOR"}, "SECTOR_"),
        Municipality("municipality_code", {"CD_MUN", "CODMUN"}),
        U16("census_year", {"ANO"}, 2022),
        Null("h3_index_res8", arrow::uint64()),
        U32("total_population", {"V0001", "POP_TOT"}, 0),
        U32("male_population", {"V0002", "POP_MASC"}, 0),
        U32("female_population", {"V0003", "POP_FEM"}, 0),
        U32("total_private_households", {"V0004", "DOM_PART"}, 0),
        F32OrNull("median_household_income_brl", {"V0005", "RENDA_MED"}),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeIbgeCensoSource() { return std::make_shared<CensoSource>(); }

}  // namespace zelnora::sources
