#include "sources/environmental/environmental_sources.h"
#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"

namespace zelnora::sources {
namespace {

using namespace rules;

// São Paulo (Praça da Sé) stands in for a station without coordinates.
constexpr double kDefaultLatitude = -23.55052;
constexpr double kDefaultLongitude = -46.6333;

// The same columns as the reanalysis grid of global.copernicus_era5, so
// station and grid observations stack into one table.
class InmetSource final : public CatalogSource<"environmental.inmet", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }

  std::vector<ColumnRule> columns() const override {
    return {
        Text("station_or_grid_id", {"CD_ESTACAO"}, "A001"),
        FixedTimestamp("timestamp_utc", kFixedObservationSeconds),
        F64("latitude", {"VL_LATITUDE"}, kDefaultLatitude),
        F64("longitude", {"VL_LONGITUDE"}, kDefaultLongitude),
        Cell("h3_index_res7", 7, "VL_LATITUDE", "VL_LONGITUDE", kDefaultLatitude, kDefaultLongitude),
        F32OrNull("temperature_mean_c", {"TEM_MED"}),
        F32OrNull("temperature_max_c", {"TEM_MAX"}),
        F32OrNull("temperature_min_c", {"TEM_MIN"}),
        F32OrNull("relative_humidity_percent", {"UMD_MED"}),
        F32OrNull("precipitation_total_mm", {"CHUVA"}),
        F32OrNull("solar_radiation_kj_m2", {"RAD_GLO"}),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeEnvironmentalInmetSource() { return std::make_shared<InmetSource>(); }

}  // namespace zelnora::sources
