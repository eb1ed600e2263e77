/*
 * Declares the SISVAN table: its catalog entry, the mapping from the assessment fields and the
 * yearly file location.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// Besides assessment_id, sex is kNotNull, and it falls back through OrUnknownSex.
inline constexpr Column kSisvanColumns[] = {
    {"assessment_id", kNotNull, Text("ID_ACOMP").OrRowNumber("NUTRI")},
    {"assessment_date", kNullable, Date("DT_ACOMP")},
    {"patient_municipality", kNullable, Municipality("CO_MUNICIPIO_IBGE", "CODMUNRES")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"age_months", kNullable, UInt16("NU_IDADE_MESES")},
    {"sex", kNotNull, Sex("SG_SEXO").OrUnknownSex()},
    {"weight_kg", kNullable, Float32("NU_PESO")},
    {"height_cm", kNullable, Float32("NU_ALTURA")},
    {"bmi", kNullable, BodyMassIndex("NU_IMC", "NU_PESO", "NU_ALTURA")},
    {"who_growth_classification", kNullable, Text("DS_FAIXA_IMC", "CLAS_ESTADO_NUTRICIONAL")},
};

/// Nutritional assessments: one file per state and year.
inline constexpr FileTable kSisvan = {
    .entry = {"datasus.sisvan", "SISVAN - Sistema de Vigilância Alimentar e Nutricional", "Ministério da Saúde / SAPS",
              "Mensal / Anual", "Município / UBS (IBGE)", kBrazil, 2008, 2026, 2},
    .location = OnDatasusFtp("/dissemin/publicos/SISVAN/DADOS/VAN_{}_{}.dbc", kUpperState, kYear),
    .canonical = {kSisvanColumns},
};

}  // namespace zelnora::sources::datasus
