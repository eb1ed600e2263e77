#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

// The same columns as the INMET station observations, so station and grid
// observations stack into one table.
inline constexpr Column kCopernicusEra5Columns[] = {
    {"station_or_grid_id", kNotNull, Text("cell_id", "grid_id").OrRowNumber("ERA5")},
    {"timestamp_utc", kNullable, Null(Output::kTimestamp)},
    {"latitude", kNullable, Float64("latitude", "lat")},
    {"longitude", kNullable, Float64("longitude", "lon")},
    {"h3_index_res7", kNullable, Cell(7, "latitude", "longitude")},
    {"temperature_mean_c", kNullable, Float32("t2m_c", "temp_mean")},
    {"temperature_max_c", kNullable, Float32("t2m_max")},
    {"temperature_min_c", kNullable, Float32("t2m_min")},
    {"relative_humidity_percent", kNullable, Float32("rh")},
    {"precipitation_total_mm", kNullable, Float32("tp_mm")},
    {"solar_radiation_kj_m2", kNullable, Float32("ssrd")},
};

/// Climate reanalysis grid cells. Its files are large Parquet files, mapped
/// a batch at a time; unlike the other sources, a Parquet file it cannot
/// read is an error.
inline constexpr MappedTable kCopernicusEra5 = {
    .entry = {"global.copernicus_era5", "Copernicus ERA5-Land Reanalysis",
              "European Centre for Medium-Range Weather Forecasts (ECMWF)", "Horária / Diária / Mensal",
              "Grade Geodésica 0.1° / H3 Resolução 7", kWorld, 1950, 2026, 3},
    .location = At(kHttps, hosts::kCopernicusCds, "/api/v2/resources/reanalysis-era5-land-{}.parquet", kYear),
    .columns = kCopernicusEra5Columns,
    .parquet_label = "ERA5",
};

}  // namespace zelnora::sources::global
