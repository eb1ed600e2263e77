#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kSihColumns[] = {
    {"record_id", kNotNull, NonEmptyText("N_AIH").OrRowNumber("AIH")},
    {"municipality_residence", kNotNull, Municipality("MUNIC_RES").Or("0000000")},
    {"municipality_hospital", kNotNull, Municipality("MUNIC_MOV").Or("0000000")},
    {"admission_date", kNotNull, Date("DT_INTER").Or(kEpochDay)},
    {"discharge_date", kNotNull, Date("DT_SAIDA").Or(kEpochDay)},
    {"length_of_stay_days", kNotNull, UInt16("DIAS_PERM").Or(0)},
    {"main_diagnosis_icd10", kNotNull, Text("DIAG_PRINC").Or("Z00")},
    {"secondary_diagnosis_icd10", kNullable, NonEmptyText("DIAG_SECUN")},
    {"procedure_sigtap", kNotNull, Text("PROC_REA").Or("0000000000")},
    {"total_paid_amount", kNotNull, Float64("VAL_TOT").Or(0)},
    {"icu_days", kNotNull, UInt16("UTI_MES_TO").Or(0)},
    {"death_outcome", kNotNull, IsOne("MORTE").Or(false)},
    // Filled by the CSAP enrichment, which knows the list of conditions.
    {"is_csap", kNotNull, FixedFlag(false)},
};

/// Hospital admissions (AIH, the RD files): one file per state and month.
inline constexpr FileTable kSih = {
    .entry = {"datasus.sih", "Sistema de Informações Hospitalares (SIHSUS RD/AIH - DATASUS)", kHealthMinistry,
              "Mensal / Competência", "Municipal (IBGE 7 dígitos)", kBrazil, 1998, 2024, 0},
    .location = OnDatasusFtp("/dissemin/publicos/SIHSUS/200801_/Dados/RD{}{:02}{:02}.dbc", kState, kYearOfCentury,
                             kMonth),
    .canonical = {kSihColumns, "morbidade hospitalar"},
    .mirrors = kPortalThenSecondaryFtp,
};

}  // namespace zelnora::sources::datasus
