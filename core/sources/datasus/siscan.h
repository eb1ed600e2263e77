/*
 * Declares the SISCAN table: its catalog entry, the mapping from the exam fields and the yearly
 * file location for each exam type.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// Only exam_id is kNotNull; exam_date and patient_municipality each name two candidate fields.
inline constexpr Column kSiscanColumns[] = {
    {"exam_id", kNotNull, Text("CO_EXAME", "NU_PEDIDO").OrRowNumber("EXAM")},
    {"cancer_type", kNullable, CancerType("TP_EXAME")},
    {"exam_date", kNullable, Date("DT_EXAME", "DT_COLETA")},
    {"patient_municipality", kNullable, Municipality("CO_MUNICIPIO_IBGE", "CODMUNRES")},
    {"patient_age_years", kNullable, UInt8("NU_IDADE")},
    {"clinical_indication", kNullable, Text("DS_INDICACAO_CLINICA")},
    {"diagnostic_result", kNullable, Text("DS_RESULTADO_DIAGNOSTICO", "DS_CONCLUSAO")},
    {"biopsy_recommended", kNullable, Flag("ST_RECOMENDA_BIOPSIA")},
};

/// Cancer screening exams: one file per exam type, state and year.
inline constexpr FileTable kSiscan = {
    .entry = {"datasus.siscan", "SISCAN / SISMAMA / SISCOLO - Sistema de Informação do Câncer",
              "INCA / DATASUS / Ministério da Saúde", "Mensal", "Município / Estabelecimento (IBGE)", kBrazil, 2013,
              2026, 0},
    .location = OnDatasusFtp("/dissemin/publicos/SISCAN/DADOS/{}{}{:02}.dbc",
                             Filter("exam_type", "MAM", LetterCase::kUpper), kUpperState, kYearOfCentury),
    .canonical = {kSiscanColumns},
};

}  // namespace zelnora::sources::datasus
