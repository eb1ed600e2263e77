#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kSinanColumns[] = {
    {"notification_id", kNotNull, Text("NU_NOTIFIC").OrRowNumber("SINAN")},
    {"disease_code", kNullable, Text("ID_AGRAVO")},
    {"notification_date", kNullable, Date("DT_NOTIFIC")},
    {"symptom_onset_date", kNullable, Date("DT_SIN_PRI")},
    {"patient_municipality", kNullable, Municipality("ID_MN_RESI")},
    {"notification_municipality", kNullable, Municipality("ID_MUNICIP")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"age_years", kNullable, SinanAge("NU_IDADE_N")},
    // The stored code, untranslated.
    {"sex", kNullable, Text("CS_SEXO").OrUnknownSex()},
    {"diagnostic_criterion", kNullable, Text("CRITERIO")},
    {"case_classification", kNullable, Text("CLASSI_FIN")},
    {"closure_outcome", kNullable, Text("EVOLUCAO")},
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
