#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kSinanColumns[] = {
    {"notification_id", kNotNull, NonEmptyText("NU_NOTIFIC").OrRowNumber("SINAN")},
    {"disease_code", kNotNull, Text("ID_AGRAVO").Or("A90")},
    {"notification_date", kNotNull, Date("DT_NOTIFIC").Or(kEpochDay)},
    {"symptom_onset_date", kNullable, Date("DT_SIN_PRI")},
    {"patient_municipality", kNotNull, Municipality("ID_MN_RESI").Or("0000000")},
    {"notification_municipality", kNotNull, Municipality("ID_MUNICIP").Or("0000000")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"age_years", kNullable, SinanAge("NU_IDADE_N")},
    // The stored code, untranslated.
    {"sex", kNullable, Text("CS_SEXO").Or("U")},
    {"diagnostic_criterion", kNullable, NonEmptyText("CRITERIO")},
    {"case_classification", kNullable, NonEmptyText("CLASSI_FIN")},
    {"closure_outcome", kNullable, NonEmptyText("EVOLUCAO")},
};

/// Notifiable diseases: one file per disease, state and year. DATASUS moves
/// a year's files from PRELIM to FINAIS once the year is closed.
inline constexpr FileTable kSinan = {
    .entry = {"datasus.sinan", "SINAN - Sistema de Informação de Agravos de Notificação", kDatasusMinistry,
              "Diária / Semanal / Mensal", "Município / UF (IBGE)", kBrazil, 1998, 2026, 0},
    .location = OnDatasusFtp("/dissemin/publicos/SINAN/DADOS/PRELIM/{}{}{:02}.dbc",
                             Filter("disease", "DENG", LetterCase::kUpper), kUpperState, kYearOfCentury),
    .canonical = {kSinanColumns},
    .missing_file = TryOtherPath("/dissemin/publicos/SINAN/DADOS/FINAIS/{}{}{:02}.dbc"),
};

}  // namespace zelnora::sources::datasus
