/*
 * Defines the satellite fire-hotspot source. Its catalog row supplies the metadata and a download
 * location filled in with the request year. Its column rules map each decoded row onto typed
 * output columns. Rows without coordinates fall back to one fixed point, and PM2.5 is taken as
 * measured or else estimated from fire radiative power.
 */
#include <optional>

#include "sources/environmental/environmental_sources.h"
#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"

namespace zelnora::sources {
namespace {

using namespace rules;

// A point in the Amazon near Coari (AM) stands in for a focus without
// coordinates.
constexpr double kDefaultLatitude = -3.4653;
constexpr double kDefaultLongitude = -62.2159;

// PM2.5 per megawatt of fire radiative power, for foci without a measured
// PM2.5 value.
constexpr float kPm25PerFrpMegawatt = 0.45f;

// The measured PM25 value wins whenever it reads as a real number. Only without it is FRP scaled:
// a row with FRP 100 and no PM25 gets 45. With neither value the cell is null.
std::optional<float> EstimatedPm25(const arrow::Array* pm25, const arrow::Array* frp, std::int64_t row) {
  if (const auto measured = RealValue(pm25, row)) return static_cast<float>(*measured);
  if (const auto power = RealValue(frp, row)) return static_cast<float>(*power) * kPm25PerFrpMegawatt;
  return std::nullopt;
}

class BdQueimadasSource final : public CatalogSource<"environmental.bdqueimadas", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }

  // The latitude, longitude and h3_index_res8 rules share the same fallback point, so a row
  // lacking coordinates gets a cell for that point.
  std::vector<ColumnRule> columns() const override {
    return {
        RowId("fire_event_id", {"ID_FOCO"}, "FIRE_"),
        Text("satellite_sensor", {"SATELITE"}, "AQUA_M-T"),
        FixedTimestamp("detection_timestamp_utc", kFixedObservationSeconds),
        F64("latitude", {"LATITUDE"}, kDefaultLatitude),
        F64("longitude", {"LONGITUDE"}, kDefaultLongitude),
        Cell("h3_index_res8", 8, "LATITUDE", "LONGITUDE", kDefaultLatitude, kDefaultLongitude),
        Municipality("municipality_code", {"ID_MUNICIPIO"}),
        Text("biome_name", {"BIOMA"}, "AMAZONIA"),
        F32OrNull("fire_radiative_power_mw", {"FRP"}),
        F32OrNullBy("estimated_pm25_ug_m3", {"PM25", "FRP"}, EstimatedPm25),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeEnvironmentalBdQueimadasSource() {
  return std::make_shared<BdQueimadasSource>();
}

}  // namespace zelnora::sources
