/*
 * Declares the SIASUS table: its catalog entry, the column mapping from the PA fields, where a
 * month's file lives, and that a missing file is looked for in lettered parts.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// record_id is the only kNotNull column; every other column may be null.
inline constexpr Column kSiasusColumns[] = {
    {"record_id", kNotNull, Text("PA_DOC_ID").OrRowNumber("AMB")},
    {"patient_municipality", kNullable, Municipality("PA_MUNPCN")},
    {"facility_cnes", kNullable, Text("PA_CODUNI")},
    {"facility_municipality", kNullable, Municipality("PA_UFMUN")},
    {"procedure_sigtap", kNullable, Text("PA_PROC_ID")},
    {"service_date", kNullable, Date("PA_CMP")},
    {"main_diagnosis_icd10", kNullable, Diagnosis("PA_CIDPRI")},
    {"quantity_produced", kNullable, UInt32("PA_QTDPRO")},
    {"total_paid_amount", kNullable, Float64("PA_VALPRO")},
    // The stored code, untranslated.
    {"patient_sex", kNullable, Text("PA_SEXO")},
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
