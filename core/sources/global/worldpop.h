#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

// The cell reads only latitude and longitude; the alternative names y and x
// feed the coordinate columns alone.
inline constexpr Column kWorldPopColumns[] = {
    {"grid_cell_id", kNotNull, NonEmptyText("cell_id", "pixel_id").OrRowNumber("WPOP")},
    {"country_iso3", kNotNull, Text("iso3", "country").Or("BRA")},
    {"h3_index_res8", kNotNull, Cell(8, "latitude", "longitude").Or({0, 0})},
    {"latitude", kNotNull, Float64("latitude", "y").Or(0)},
    {"longitude", kNotNull, Float64("longitude", "x").Or(0)},
    {"year", kNotNull, UInt16("year", "ano").Or(2020)},
    {"estimated_population_count", kNotNull, Float64("population", "pop").Or(0)},
    {"population_density_sq_km", kNotNull, Float64("density", "pop_density").Or(0)},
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
