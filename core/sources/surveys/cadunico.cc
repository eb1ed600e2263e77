/*
 * Defines the CadÚnico family register as a catalog-bound mapped source. location builds a Parquet
 * file name from the lower-cased jurisdiction and the year and places it in the catalog entry's
 * path; columns lists the output columns, each with the publisher column names it may read.
 * MakeMdsCadUnicoSource hands the source out as a shared DataSource.
 */
#include <fmt/format.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/surveys/mds_sources.h"
#include "sources/request_values.h"

namespace zelnora::sources {
namespace {

using namespace rules;

class CadUnicoSource final : public CatalogSource<"mds.cadunico", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override {
    // Example: jurisdiction "SP" and year 2023 give cadunico_sp_2023.parquet; with no
    // jurisdiction, "BR" is lower-cased to cadunico_br_2023.parquet.
    const auto file = fmt::format("cadunico_{}_{}.parquet", LowerJurisdictionOr(request, "BR"), request.year);
    return catalog::Url(kEntry.location, fmt::format(kEntry.location.path, file));
  }

  // A missing or unreadable flag counts as true, except the sewage network.
  std::vector<ColumnRule> columns() const override {
    return {
        RowId("family_id", {"CD_FAMILIA", "COD_FAMILIAR_FAM"}, "FAM_"),
        Municipality("municipality_code", {"CD_IBGE", "CD_MUNICIPIO"}),
        Null("h3_index_res8", arrow::uint64()),
        Flag("is_extreme_poverty", {"MARC_PBF"}, true),
        Flag("receives_income_transfer", {"MARC_BENEFICIO"}, true),
        U8("number_of_family_members", {"QT_PESSOAS_FAM"}, 3),
        Flag("has_piped_water", {"ST_AGUA_CANALIZADA"}, true),
        Flag("has_sewage_network", {"ST_REDE_ESGOTO"}, false),
        Flag("has_electricity", {"ST_ENERGIA_ELETRICA"}, true),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeMdsCadUnicoSource() { return std::make_shared<CadUnicoSource>(); }

}  // namespace zelnora::sources
