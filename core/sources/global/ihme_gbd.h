/*
 * Describes the IHME burden-of-disease source as a `MappedTable`: its catalog entry, a URL
 * template whose two placeholders take `kYear` and `Jurisdiction("BRA")` in order, and ten
 * canonical columns. With no `parquet_label`, an unreadable Parquet payload gives zero rows
 * instead of an error.
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

// All ten columns are declared nullable, and each names two publisher columns. This array is what
// both `schema()` and the request's mapping are built from.
inline constexpr Column kIhmeGbdColumns[] = {
    {"measure_name", kNullable, Text("measure_name", "MEASURE")},
    {"cause_code", kNullable, Text("cause_id", "CAUSE_CODE")},
    {"cause_name", kNullable, Text("cause_name", "CAUSE")},
    {"country_iso3", kNullable, Text("location_id", "COUNTRY")},
    {"subnational_code", kNullable, Text("subnational_id", "STATE")},
    {"year", kNullable, UInt16("year", "ANO")},
    {"age_group_id", kNullable, UInt8("age_id", "AGE_GROUP")},
    {"sex", kNullable, Text("sex_id", "SEXO")},
    {"metric_value", kNullable, Float64("val", "VALOR")},
    {"metric_rate_per_100k", kNullable, Float64("rate", "TAXA")},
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
