/*
 * Declares the census source as constant data: its column table and a MappedTable whose HTTPS
 * location takes three values in order, the year for the directory, the jurisdiction lower-cased
 * with "BR" as default, and the year again for the file name.
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

// census_sector_id is the only kNotNull column; total_population, for instance, reads V0001 or
// POP_TOT.
inline constexpr Column kCensoColumns[] = {
    {"census_sector_id", kNotNull, Text("CD_SETOR", "ID_SETOR").OrRowNumber("SECTOR")},
    {"municipality_code", kNullable, Municipality("CD_MUN", "CODMUN")},
    {"census_year", kNullable, UInt16("ANO")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"total_population", kNullable, UInt32("V0001", "POP_TOT")},
    {"male_population", kNullable, UInt32("V0002", "POP_MASC")},
    {"female_population", kNullable, UInt32("V0003", "POP_FEM")},
    {"total_private_households", kNullable, UInt32("V0004", "DOM_PART")},
    {"median_household_income_brl", kNullable, Float32("V0005", "RENDA_MED")},
};

/// The population census by census sector.
inline constexpr MappedTable kCenso = {
    .entry = {"ibge.censo", "IBGE Censo Demográfico", kIbge, "Decenal", "Setor Censitário / Município (IBGE)",
              kBrazil, 1970, 2026, 2},
    .location = At(kHttps, hosts::kIbgeDownloads, "/Censos/Censo_Demografico_{}/Resultados/censo_{}_{}.parquet",
                   kYear, Jurisdiction("BR", LetterCase::kLower), kYear),
    .columns = kCensoColumns,
};

}  // namespace zelnora::sources::surveys
