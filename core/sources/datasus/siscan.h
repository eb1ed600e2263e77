#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kSiscanColumns[] = {
    {"exam_id", kNotNull, NonEmptyText("CO_EXAME", "NU_PEDIDO").OrRowNumber("EXAM")},
    // An exam without a type is a mammography.
    {"cancer_type", kNotNull, CancerType("TP_EXAME").Or("BREAST")},
    {"exam_date", kNotNull, Date("DT_EXAME", "DT_COLETA").Or(kEpochDay)},
    {"patient_municipality", kNotNull, Municipality("CO_MUNICIPIO_IBGE", "CODMUNRES").Or("0000000")},
    // Screening is mostly of women around fifty; an exam without a readable
    // age is given that age rather than none.
    {"patient_age_years", kNotNull, UInt8("NU_IDADE").Or(50)},
    {"clinical_indication", kNullable, NonEmptyText("DS_INDICACAO_CLINICA")},
    {"diagnostic_result", kNotNull, Text("DS_RESULTADO_DIAGNOSTICO", "DS_CONCLUSAO").Or("BI-RADS 1 / NORMAL")},
    {"biopsy_recommended", kNotNull, Flag("ST_RECOMENDA_BIOPSIA").Or(false)},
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
