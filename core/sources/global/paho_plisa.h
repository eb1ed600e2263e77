/*
 * Describes the "global.paho_plisa" table as data: its catalog entry, its location template and
 * its ten output columns. The location fills its two slots with the request's year and then its
 * jurisdiction, or "BRA" when the request has none. For example, year 2024 without a jurisdiction
 * gives "/plisa/arbovirus/2024/BRA.parquet" on the PAHO open-data host.
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

// report_id is the only column declared kNotNull, and it is the only rule given OrRowNumber, with
// the prefix "PLISA". Every other column is kNullable and reads one of two publisher names.
inline constexpr Column kPahoPlisaColumns[] = {
    {"report_id", kNotNull, Text("report_id", "id").OrRowNumber("PLISA")},
    {"disease_name", kNullable, Text("disease", "agravo")},
    {"country_iso3", kNullable, Text("country_code", "iso3")},
    {"subnational_iso", kNullable, Text("subnational_code", "state")},
    {"epidemiological_year", kNullable, UInt16("epi_year", "ano")},
    {"epidemiological_week", kNullable, UInt8("epi_week", "se")},
    {"suspected_cases", kNullable, UInt32("suspected", "casos_suspeitos")},
    {"confirmed_cases", kNullable, UInt32("confirmed", "casos_confirmados")},
    {"severe_cases", kNullable, UInt32("severe", "casos_graves")},
    {"deaths", kNullable, UInt32("deaths", "obitos")},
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
