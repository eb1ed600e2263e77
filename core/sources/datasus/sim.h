#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kSimColumns[] = {
    {"record_id", kNotNull, NonEmptyText("NUMERODO").OrRowNumber("SIM")},
    {"country_iso3", kNotNull, FixedText("BRA")},
    {"jurisdiction_code", kNotNull, Municipality("CODMUNRES").Or("0000000")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"event_date", kNotNull, Date("DTOBITO").Or(kEpochDay)},
    {"underlying_cause_icd10", kNotNull, Text("CAUSABAS").Or("R99")},
    {"underlying_cause_icd11", kNullable, Null(Output::kText)},
    {"age_years", kNullable, SimAge("IDADE")},
    {"sex", kNullable, Sex("SEXO").Or("U")},
    {"race_ethnicity", kNullable, Race("RACACOR")},
    {"maternal_death", kNullable, IsOne("OBITOMATER").Or(false)},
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
