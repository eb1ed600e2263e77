#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

inline constexpr Column kPahoPlisaColumns[] = {
    {"report_id", kNotNull, NonEmptyText("report_id", "id").OrRowNumber("PLISA")},
    {"disease_name", kNotNull, Text("disease", "agravo").Or("Dengue")},
    {"country_iso3", kNotNull, Text("country_code", "iso3").Or("BRA")},
    {"subnational_iso", kNullable, Text("subnational_code", "state")},
    {"epidemiological_year", kNotNull, UInt16("epi_year", "ano").Or(2024)},
    {"epidemiological_week", kNotNull, UInt8("epi_week", "se").Or(1)},
    {"suspected_cases", kNotNull, UInt32("suspected", "casos_suspeitos").Or(0)},
    {"confirmed_cases", kNotNull, UInt32("confirmed", "casos_confirmados").Or(0)},
    {"severe_cases", kNotNull, UInt32("severe", "casos_graves").Or(0)},
    {"deaths", kNotNull, UInt32("deaths", "obitos").Or(0)},
};

/// Arbovirus case reports of the Americas.
inline constexpr MappedTable kPahoPlisa = {
    .entry = {"global.paho_plisa", "PAHO / OPAS PLISA - Plataforma de Informação de Saúde das Américas",
              "Organização Pan-Americana da Saúde (OPAS / PAHO)", "Semanal", "País / Província / Estado (Américas)",
              ProgrammeAreaOf("PAHO_AMRO"), 2014, 2026, 0},
    .location = At(kHttps, hosts::kPahoOpenData, "/plisa/arbovirus/{}/{}.parquet", kYear, Jurisdiction("BRA")),
    .columns = kPahoPlisaColumns,
};

}  // namespace zelnora::sources::global
