#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

inline constexpr Column kIhmeGbdColumns[] = {
    {"measure_name", kNotNull, Text("measure_name", "MEASURE").Or("DALYs")},
    {"cause_code", kNotNull, Text("cause_id", "CAUSE_CODE").Or("B.1")},
    {"cause_name", kNotNull, Text("cause_name", "CAUSE").Or("Cardiovascular diseases")},
    {"country_iso3", kNotNull, Text("location_id", "COUNTRY").Or("BRA")},
    {"subnational_code", kNullable, Text("subnational_id", "STATE")},
    {"year", kNotNull, UInt16("year", "ANO").Or(2021)},
    {"age_group_id", kNotNull, UInt8("age_id", "AGE_GROUP").Or(22)},
    {"sex", kNotNull, Text("sex_id", "SEXO").Or("Both")},
    {"metric_value", kNotNull, Float64("val", "VALOR").Or(0)},
    {"metric_rate_per_100k", kNotNull, Float64("rate", "TAXA").Or(0)},
};

/// Burden-of-disease estimates.
inline constexpr MappedTable kIhmeGbd = {
    .entry = {"global.ihme_gbd", "IHME GBD - Global Burden of Disease Study",
              "Institute for Health Metrics and Evaluation (IHME / Univ. Washington)", "Anual",
              "País / Estado Subnacional", ProgrammeAreaOf("IHME_GLOBAL"), 1990, 2026, 6},
    .location = At(kHttps, hosts::kIhmeGhdx, "/record/ihme-data/gbd-{}-{}.parquet", kYear, Jurisdiction("BRA")),
    .columns = kIhmeGbdColumns,
};

}  // namespace zelnora::sources::global
