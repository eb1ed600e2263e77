/*
 * Defines the IHME burden-of-disease source as a `MappedSource`. Its location is filled from the
 * request's year and country, and each of its ten columns reads two publisher names in turn, with
 * a fixed fallback or null.
 */
#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/global/global_sources.h"

namespace zelnora::sources {
namespace {

using namespace rules;

// Without an `OnUnreadableParquet` override, an unreadable Parquet file gives one zero-row batch.
class IhmeGbdSource final : public CatalogSource<"global.ihme_gbd", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override { return YearCountryLocation(request); }

  std::vector<ColumnRule> columns() const override {
    return {
        Text("measure_name", {"measure_name", "MEASURE"}, "DALYs"),
        Text("cause_code", {"cause_id", "CAUSE_CODE"}, "B.1"),
        Text("cause_name", {"cause_name", "CAUSE"}, "Cardiovascular diseases"),
        Text("country_iso3", {"location_id", "COUNTRY"}, "BRA"),
        TextOrNull("subnational_code", {"subnational_id", "STATE"}),
        U16("year", {"year", "ANO"}, 2021),
        U8("age_group_id", {"age_id", "AGE_GROUP"}, 22),
        Text("sex", {"sex_id", "SEXO"}, "Both"),
        F64("metric_value", {"val", "VALOR"}, 0.0),
        F64("metric_rate_per_100k", {"rate", "TAXA"}, 0.0),
    };
  }
};

}  // namespace

// Each call makes a new source instance.
std::shared_ptr<const DataSource> MakeGlobalIhmeGbdSource() { return std::make_shared<IhmeGbdSource>(); }

}  // namespace zelnora::sources
