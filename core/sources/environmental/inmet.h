#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::environmental {

// The same columns as the reanalysis grid of global.copernicus_era5, so
// station and grid observations stack into one table.
inline constexpr Column kInmetColumns[] = {
    {"station_or_grid_id", kNotNull, Text("CD_ESTACAO").OrRowNumber("INMET")},
    {"timestamp_utc", kNullable, Null(Output::kTimestamp)},
    {"latitude", kNullable, Float64("VL_LATITUDE")},
    {"longitude", kNullable, Float64("VL_LONGITUDE")},
    {"h3_index_res7", kNullable, Cell(7, "VL_LATITUDE", "VL_LONGITUDE")},
    {"temperature_mean_c", kNullable, Float32("TEM_MED")},
    {"temperature_max_c", kNullable, Float32("TEM_MAX")},
    {"temperature_min_c", kNullable, Float32("TEM_MIN")},
    {"relative_humidity_percent", kNullable, Float32("UMD_MED")},
    {"precipitation_total_mm", kNullable, Float32("CHUVA")},
    {"solar_radiation_kj_m2", kNullable, Float32("RAD_GLO")},
};

/// Surface weather stations.
inline constexpr MappedTable kInmet = {
    .entry = {"environmental.inmet", "INMET - Estações Meteorológicas de Superfície",
              "Instituto Nacional de Meteorologia (INMET / MAPA)", "Horária / Diária",
              "Estação Meteorológica (Coordenadas WGS84)", kBrazil, 1961, 2026, 3},
    .location = At(kHttps, hosts::kInmetPortal, "/dadoshistoricos/{}.parquet", kYear),
    .columns = kInmetColumns,
};

}  // namespace zelnora::sources::environmental
