/*
 * Declares the SIH table: its catalog entry, the column mapping from the RD fields, the monthly
 * file location and the mirror order.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// Two columns are kNotNull: record_id, and is_csap, which stays a fixed false until the CSAP
// enrichment fills it.
inline constexpr Column kSihColumns[] = {
    {"record_id", kNotNull, Text("N_AIH").OrRowNumber("AIH")},
    {"municipality_residence", kNullable, Municipality("MUNIC_RES")},
    {"municipality_hospital", kNullable, Municipality("MUNIC_MOV")},
    {"admission_date", kNullable, Date("DT_INTER")},
    {"discharge_date", kNullable, Date("DT_SAIDA")},
    {"length_of_stay_days", kNullable, UInt16("DIAS_PERM")},
    {"main_diagnosis_icd10", kNullable, Diagnosis("DIAG_PRINC")},
    {"secondary_diagnosis_icd10", kNullable, Diagnosis("DIAG_SECUN")},
    {"procedure_sigtap", kNullable, Text("PROC_REA")},
    {"total_paid_amount", kNullable, Float64("VAL_TOT")},
    {"icu_days", kNullable, UInt16("UTI_MES_TO")},
    {"death_outcome", kNullable, IsOne("MORTE")},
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
