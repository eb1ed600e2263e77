/*
 * Declares the SINASC table: its catalog entry, the mapping from the DN fields and the yearly file
 * location. Unlike SIH and SIM, no mirrors field is set.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// Only record_id and country_iso3 are kNotNull. The Apgar scores, gestational weeks and mother's
// age are UInt8; birth weight is UInt16.
inline constexpr Column kSinascColumns[] = {
    {"record_id", kNotNull, Text("NUMERODN").OrRowNumber("SINASC")},
    {"country_iso3", kNotNull, FixedText("BRA")},
    {"jurisdiction_code", kNullable, Municipality("CODMUNRES")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"birth_date", kNullable, Date("DTNASC")},
    {"birth_weight_grams", kNullable, UInt16("PESO")},
    {"gestational_weeks", kNullable, UInt8("SEMAGESTAC")},
    {"apgar_1min", kNullable, UInt8("APGAR1")},
    {"apgar_5min", kNullable, UInt8("APGAR5")},
    {"sex", kNullable, Sex("SEXO").OrUnknownSex()},
    {"race_ethnicity", kNullable, Race("RACACOR")},
    {"mother_age_years", kNullable, UInt8("IDADEMAE")},
    {"delivery_type", kNullable, DeliveryType("PARTO")},
    {"congenital_anomaly", kNullable, IsOne("IDANOMAL")},
};

/// Live births: one file per state and year.
inline constexpr FileTable kSinasc = {
    .entry = {"datasus.sinasc", "Sistema de Informações sobre Nascidos Vivos (SINASC/DATASUS)", kHealthMinistry,
              "Diária / Anual", "Municipal (IBGE 7 dígitos)", kBrazil, 1994, 2024, 1},
    .location = OnDatasusFtp("/dissemin/publicos/SINASC/1996_/Dados/DNRES/DN{}{}.dbc", kState, kYear),
    .canonical = {kSinascColumns, "nascidos vivos"},
};

}  // namespace zelnora::sources::datasus
