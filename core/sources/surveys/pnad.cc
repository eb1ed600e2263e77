/*
 * Defines the continuous PNAD source, which locates one Parquet file per year and quarter and maps
 * its columns, together with PnadQuarter, which turns the request's month into that quarter. The
 * path template takes the year for the directory and then the file name.
 */
#include <fmt/format.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/surveys/ibge_sources.h"

namespace zelnora::sources {
namespace {

using namespace rules;

class PnadSource final : public CatalogSource<"ibge.pnad", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override {
    // Example: year 2023, month 8 gives quarter (8 - 1) / 3 + 1 = 3 and
    // PNADC_2023_trimestre_03.parquet; without a month the file is
    // PNADC_2023_trimestre_01.parquet.
    const auto file = fmt::format("PNADC_{:04}_trimestre_{:02}.parquet", request.year, PnadQuarter(request));
    return catalog::Url(kEntry.location, fmt::format(kEntry.location.path, request.year, file));
  }

  std::vector<ColumnRule> columns() const override {
    return {
        RowId("survey_id", {"UPA", "ID_DOMICILIO"}, "PNAD_"),
        U16("survey_year", {"Ano", "ANO"}, 2023),
        U8("survey_quarter", {"Trimestre", "TRIMESTRE"}, 1),
        Text("state_code", {"UF"}, "35"),
        F64("sample_weight", {"V1028", "PESO_AMOSTRAL"}, 1.0),
        Text("head_of_household_sex", {"V2007", "SEXO_RESP"}, "M"),
        F64OrNull("per_capita_household_income", {"VD5008", "RENDA_PERCAPITA"}),
        Flag("has_private_health_insurance", {"V4001", "PLANO_SAUDE"}, false),
        U8OrNull("education_level_years", {"VD3005", "ANOS_ESTUDO"}),
    };
  }
};

}  // namespace

unsigned PnadQuarter(const FetchRequest& request) {
  if (!request.month) return 1;
  const unsigned month = *request.month;
  // Month 0 is kept at 0 because unsigned 0 - 1 would wrap to 4294967295 and give quarter
  // 1431655766.
  return (month == 0 ? 0 : month - 1) / 3 + 1;
}

std::shared_ptr<const DataSource> MakeIbgePnadSource() { return std::make_shared<PnadSource>(); }

}  // namespace zelnora::sources
