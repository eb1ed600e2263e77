/*
 * Declares the SIM table: its catalog entry, the mapping from the DO fields, the yearly file
 * location and the mirror order.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// record_id and country_iso3 are the only kNotNull columns. country_iso3 is fixed to "BRA", and
// h3_index_res8 is always a null UInt64.
inline constexpr Column kSimColumns[] = {
    {"record_id", kNotNull, Text("NUMERODO").OrRowNumber("SIM")},
    {"country_iso3", kNotNull, FixedText("BRA")},
    {"jurisdiction_code", kNullable, Municipality("CODMUNRES")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"event_date", kNullable, Date("DTOBITO")},
    {"underlying_cause_icd10", kNullable, Diagnosis("CAUSABAS")},
    {"underlying_cause_icd11", kNullable, Icd11Of("CAUSABAS")},
    {"age_years", kNullable, SimAge("IDADE")},
    {"sex", kNullable, Sex("SEXO").OrUnknownSex()},
    {"race_ethnicity", kNullable, Race("RACACOR")},
    {"maternal_death", kNullable, IsOne("OBITOMATER")},
};

/// Deaths: one file per state and year.
inline constexpr FileTable kSim = {
    .entry = {"datasus.sim", "Sistema de Informações sobre Mortalidade (SIM/DATASUS)", kHealthMinistry,
              "Diária / Anual", "Municipal (IBGE 7 dígitos)", kBrazil, 1979, 2024, 1},
    .location = OnDatasusFtp("/dissemin/publicos/SIM/CID10/DORES/DO{}{}.dbc", kState, kYear),
    .canonical = {kSimColumns, "mortalidade"},
    .mirrors = kPortalThenSecondaryFtp,
};

}  // namespace zelnora::sources::datasus
