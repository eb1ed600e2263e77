#include <fmt/format.h>

#include <string_view>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/global/global_sources.h"
#include "sources/request_values.h"

namespace zelnora::sources {
namespace {

using namespace rules;

// Life expectancy at birth: the indicator asked for when the request names
// none.
constexpr std::string_view kDefaultIndicator = "WHOSIS_000001";

class WhoGhoSource final : public CatalogSource<"global.who_gho", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override {
    const std::string_view indicator = Filter(request, "indicator", kDefaultIndicator);
    return catalog::Url(kEntry.location, fmt::format(kEntry.location.path, indicator, request.year));
  }

  // The indicator code column falls back to the fixed default, not to the
  // indicator the request asked for.
  std::vector<ColumnRule> columns() const override {
    return {
        Text("indicator_code", {"IndicatorCode"}, kDefaultIndicator),
        Text("indicator_name", {"IndicatorName"}, "Life expectancy at birth (years)"),
        Text("country_iso3", {"SpatialDim", "Country"}, "GLOBAL"),
        U16("reference_year", {"TimeDim", "Year"}, 2023),
        TextOrNull("sex", {"Dim1", "Sex"}),
        F64("numeric_value", {"NumericValue", "Value"}, 0.0),
        F64OrNull("low_bound_value", {"Low"}),
        F64OrNull("high_bound_value", {"High"}),
        TextOrNull("sdg_target_id", {"SDGTarget"}),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeGlobalWhoGhoSource() { return std::make_shared<WhoGhoSource>(); }

}  // namespace zelnora::sources
