#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kSiasusColumns[] = {
    {"record_id", kNotNull, NonEmptyText("PA_DOC_ID").OrRowNumber("AMB")},
    {"patient_municipality", kNotNull, Municipality("PA_MUNPCN").Or("0000000")},
    {"facility_cnes", kNotNull, Text("PA_CODUNI").Or("0000000")},
    {"facility_municipality", kNotNull, Municipality("PA_UFMUN").Or("0000000")},
    {"procedure_sigtap", kNotNull, Text("PA_PROC_ID").Or("0000000000")},
    {"service_date", kNotNull, Date("PA_CMP").Or(kEpochDay)},
    {"main_diagnosis_icd10", kNullable, NonEmptyText("PA_CIDPRI")},
    {"quantity_produced", kNotNull, UInt32("PA_QTDPRO").Or(1)},
    {"total_paid_amount", kNotNull, Float64("PA_VALPRO").Or(0)},
    // The stored code, untranslated.
    {"patient_sex", kNullable, NonEmptyText("PA_SEXO")},
    {"patient_age_years", kNullable, UInt16("PA_IDADE")},
};

/// Outpatient production: one file per subsystem, state and month; the
/// months of large states are split into lettered parts.
inline constexpr FileTable kSiasus = {
    .entry = {"datasus.siasus", "SIASUS - Sistema de Informações Ambulatoriais do SUS", kDatasusMinistry, "Mensal",
              "Município / Estabelecimento (CNES)", kBrazil, 1994, 2026, 4},
    .location = OnDatasusFtp("/dissemin/publicos/SIASUS/200801_/Dados/{}{}{:02}{:02}.dbc",
                             Filter("sub_system", "PA", LetterCase::kUpper), kUpperState, kYearOfCentury, kMonth),
    .canonical = {kSiasusColumns},
    .missing_file = kLetteredParts,
};

}  // namespace zelnora::sources::datasus
