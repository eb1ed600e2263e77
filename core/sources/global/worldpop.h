#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

// The cell reads only latitude and longitude; the alternative names y and x
// feed the coordinate columns alone.
inline constexpr Column kWorldPopColumns[] = {
    {"grid_cell_id", kNotNull, Text("cell_id", "pixel_id").OrRowNumber("WPOP")},
    {"country_iso3", kNullable, Text("iso3", "country")},
    {"h3_index_res8", kNullable, Cell(8, "latitude", "longitude")},
    {"latitude", kNullable, Float64("latitude", "y")},
    {"longitude", kNullable, Float64("longitude", "x")},
    {"year", kNullable, UInt16("year", "ano")},
    {"estimated_population_count", kNullable, Float64("population", "pop")},
    {"population_density_sq_km", kNullable, Float64("density", "pop_density")},
};

/// Gridded population.
inline constexpr MappedTable kWorldPop = {
    .entry = {"global.worldpop", "WorldPop - High Resolution Population Mapping",
              "WorldPop Project / University of Southampton", "Anual", "Grade Contínua 100m / H3 Resolução 8",
              kWorld, 2000, 2026, 2},
    .location = At(kHttps, hosts::kWorldPopData, "/GIS/Population/Global_2000_2020/{}/{}/{}_ppp_{}.parquet", kYear,
                   Jurisdiction("BRA"), Jurisdiction("BRA"), kYear),
    .columns = kWorldPopColumns,
};

}  // namespace zelnora::sources::global
