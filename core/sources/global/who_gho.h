/*
 * Describes the "global.who_gho" table as data: the default indicator, nine output columns and a
 * location template. The path's first slot takes the request's "indicator" filter, or
 * kDefaultIndicator when the filter is absent. Its second slot takes the year, so year 2020
 * without the filter gives "/api/WHOSIS_000001?$filter=SpatialDimType eq 'COUNTRY' and TimeDim eq
 * 2020".
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

#include <string_view>

namespace zelnora::sources::global {

// Life expectancy at birth: the indicator asked for when the request names
// none.
inline constexpr std::string_view kDefaultIndicator = "WHOSIS_000001";

// Every column is kNullable. country_iso3, reference_year and numeric_value each accept two
// publisher names; the other columns accept one.
inline constexpr Column kWhoGhoColumns[] = {
    {"indicator_code", kNullable, Text("IndicatorCode")},
    {"indicator_name", kNullable, Text("IndicatorName")},
    {"country_iso3", kNullable, Text("SpatialDim", "Country")},
    {"reference_year", kNullable, UInt16("TimeDim", "Year")},
    {"sex", kNullable, Text("Dim1", "Sex")},
    {"numeric_value", kNullable, Float64("NumericValue", "Value")},
    {"low_bound_value", kNullable, Float64("Low")},
    {"high_bound_value", kNullable, Float64("High")},
    {"sdg_target_id", kNullable, Text("SDGTarget")},
};

/// WHO indicators, one indicator (the request's "indicator" filter) per
/// download.
inline constexpr MappedTable kWhoGho = {
    .entry = {"global.who_gho", "WHO GHO - Global Health Observatory", "World Health Organization (OMS / WHO)",
              "Anual", "País (ISO 3166-1 alpha-3)", ProgrammeAreaOf("WHO_GLOBAL"), 1950, 2026, 6},
    .location = At(kHttps, hosts::kWhoGhoApi, "/api/{}?$filter=SpatialDimType eq 'COUNTRY' and TimeDim eq {}",
                   Filter("indicator", kDefaultIndicator), kYear),
    .columns = kWhoGhoColumns,
};

}  // namespace zelnora::sources::global
