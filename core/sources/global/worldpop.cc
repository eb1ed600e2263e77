/*
 * Registers the "global.worldpop" mapped source. Its location takes four values in order: year,
 * country, country, year. Its column rules map the publisher's grid onto eight canonical columns,
 * including an h3_index_res8 column that Cell builds at level 8 from the latitude and longitude
 * fields.
 */
#include <fmt/format.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/global/global_sources.h"
#include "sources/request_values.h"

namespace zelnora::sources {
namespace {

using namespace rules;

class WorldPopSource final : public CatalogSource<"global.worldpop", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override {
    // The same country text fills both country slots.
    const std::string_view country = JurisdictionOr(request, "BRA");
    // With year 2020 and jurisdiction "ARG", the format arguments are 2020, ARG, ARG, 2020,
    // matching the four slots of the path.
    return catalog::Url(kEntry.location,
                        fmt::format(kEntry.location.path, request.year, country, country, request.year));
  }

  // The cell reads only latitude and longitude; the alternative names y and
  // x feed the coordinate columns alone.
  std::vector<ColumnRule> columns() const override {
    // RowId gives grid_cell_id the prefix "WPOP_" for its fallback. Cell's two trailing 0.0 values
    // sit alongside the coordinate column names it reads.
    return {
        RowId("grid_cell_id", {"cell_id", "pixel_id"}, "WPOP_"),
        Text("country_iso3", {"iso3", "country"}, "BRA"),
        Cell("h3_index_res8", 8, "latitude", "longitude", 0.0, 0.0),
        F64("latitude", {"latitude", "y"}, 0.0),
        F64("longitude", {"longitude", "x"}, 0.0),
        U16("year", {"year", "ano"}, 2020),
        F64("estimated_population_count", {"population", "pop"}, 0.0),
        F64("population_density_sq_km", {"density", "pop_density"}, 0.0),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeGlobalWorldPopSource() { return std::make_shared<WorldPopSource>(); }

}  // namespace zelnora::sources
