#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

inline constexpr Column kCensoColumns[] = {
    {"census_sector_id", kNotNull, NonEmptyText("CD_SETOR", "ID_SETOR").OrRowNumber("SECTOR")},
    {"municipality_code", kNotNull, Municipality("CD_MUN", "CODMUN").Or("0000000")},
    {"census_year", kNotNull, UInt16("ANO").Or(2022)},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"total_population", kNotNull, UInt32("V0001", "POP_TOT").Or(0)},
    {"male_population", kNotNull, UInt32("V0002", "POP_MASC").Or(0)},
    {"female_population", kNotNull, UInt32("V0003", "POP_FEM").Or(0)},
    {"total_private_households", kNotNull, UInt32("V0004", "DOM_PART").Or(0)},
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
