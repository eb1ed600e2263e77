#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

#include <string_view>

namespace zelnora::sources::global {

// Life expectancy at birth: the indicator asked for when the request names
// none.
inline constexpr std::string_view kDefaultIndicator = "WHOSIS_000001";

// The indicator code column falls back to the fixed default, not to the
// indicator the request asked for.
inline constexpr Column kWhoGhoColumns[] = {
    {"indicator_code", kNotNull, Text("IndicatorCode").Or(kDefaultIndicator)},
    {"indicator_name", kNotNull, Text("IndicatorName").Or("Life expectancy at birth (years)")},
    {"country_iso3", kNotNull, Text("SpatialDim", "Country").Or("GLOBAL")},
    {"reference_year", kNotNull, UInt16("TimeDim", "Year").Or(2023)},
    {"sex", kNullable, Text("Dim1", "Sex")},
    {"numeric_value", kNotNull, Float64("NumericValue", "Value").Or(0)},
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
