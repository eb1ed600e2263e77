#include <fmt/format.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/global/global_sources.h"

namespace zelnora::sources {
namespace {

using namespace rules;

// The mean 2 m temperature assumed for a grid cell that reports none.
constexpr float kDefaultMeanTemperature = 24.0f;

// Reanalysis grid cells, in the columns of the INMET station observations.
// Its files are large Parquet files, mapped a batch at a time; unlike the
// other sources, a Parquet file it cannot read is an error.
class CopernicusEra5Source final : public CatalogSource<"global.copernicus_era5", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }

  std::vector<ColumnRule> columns() const override {
    return {
        RowId("station_or_grid_id", {"cell_id", "grid_id"}, "ERA5_"),
        FixedTimestamp("timestamp_utc", kFixedObservationSeconds),
        F64("latitude", {"latitude", "lat"}, 0.0),
        F64("longitude", {"longitude", "lon"}, 0.0),
        Cell("h3_index_res7", 7, "latitude", "longitude", 0.0, 0.0),
        F32("temperature_mean_c", {"t2m_c", "temp_mean"}, kDefaultMeanTemperature, Nullability::kNullable),
        F32OrNull("temperature_max_c", {"t2m_max"}),
        F32OrNull("temperature_min_c", {"t2m_min"}),
        F32OrNull("relative_humidity_percent", {"rh"}),
        F32OrNull("precipitation_total_mm", {"tp_mm"}),
        F32OrNull("solar_radiation_kj_m2", {"ssrd"}),
    };
  }

  Result<DecodedPayload> OnUnreadableParquet(const ParquetFailure& failure) const override {
    switch (failure.stage) {
      case ParquetFailure::Stage::kFooter:
        return Fail(CoreError::Decoding(fmt::format("Falha ao ler cabeçalho Parquet ERA5: {}", failure.reason)));
      case ParquetFailure::Stage::kReader:
        return Fail(CoreError::Decoding(fmt::format("Falha ao construir leitor Parquet ERA5: {}", failure.reason)));
      case ParquetFailure::Stage::kBatch:
        break;
    }
    return Fail(CoreError::Decoding(fmt::format("Erro na leitura de batch Parquet ERA5: {}", failure.reason)));
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeGlobalCopernicusEra5Source() {
  return std::make_shared<CopernicusEra5Source>();
}

}  // namespace zelnora::sources
