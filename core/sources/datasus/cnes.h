#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kCnesColumns[] = {
    {"cnes_id", kNotNull, Text("CNES").OrRowNumber("CNES")},
    {"facility_name", kNullable, Text("NOMEFANT", "RAZAOSOC")},
    {"jurisdiction_code", kNullable, Municipality("CODUFMUN")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"management_type", kNullable, Text("TPGESTAO")},
    {"facility_type_code", kNullable, Text("TP_UNID")},
    {"has_emergency_care", kNullable, Flag("ATEND_PRONTO_SOCORRO", "ATENDURG", "URGEMERG")},
    {"total_surgical_beds", kNullable, UInt16("QTLEITOCIRURGICO")},
    {"total_clinical_beds", kNullable, UInt16("QTLEITOCLINICO")},
    {"total_icu_beds_sus", kNullable, UInt16("QTLEITOUTI_SUS")},
    {"total_icu_beds_non_sus", kNullable, UInt16("QTLEITOUTI_NAOSUS")},
    {"competence_year_month", kNullable, Text("COMPETEN")},
};

/// Health facilities: one file per group, state and month, in a directory
/// named after the group. The directory keeps the case the caller gave; the
/// file name is upper-cased.
inline constexpr FileTable kCnes = {
    .entry = {"datasus.cnes", "CNES - Cadastro Nacional de Estabelecimentos de Saúde", kDatasusMinistry, "Mensal",
              "Estabelecimento / Município (IBGE)", kBrazil, 2005, 2026, 4},
    .location = OnDatasusFtp("/dissemin/publicos/CNES/200508_/Dados/{}/{}{}{:02}{:02}.dbc", Filter("type", "ST"),
                             Filter("type", "ST", LetterCase::kUpper), kUpperState, kYearOfCentury, kMonth),
    .canonical = {kCnesColumns},
};

}  // namespace zelnora::sources::datasus
