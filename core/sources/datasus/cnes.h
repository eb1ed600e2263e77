#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kCnesColumns[] = {
    {"cnes_id", kNotNull, Text("CNES").Or("0000000")},
    {"facility_name", kNotNull, Text("NOMEFANT", "RAZAOSOC").Or("ESTABELECIMENTO DE SAUDE")},
    {"jurisdiction_code", kNotNull, Municipality("CODUFMUN").Or("0000000")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"management_type", kNotNull, Text("TPGESTAO").Or("M")},
    {"facility_type_code", kNotNull, Text("TP_UNID").Or("00")},
    {"has_emergency_care", kNotNull, Flag("ATEND_PRONTO_SOCORRO", "ATENDURG").Or(false)},
    {"total_surgical_beds", kNotNull, UInt16("QTLEITOCIRURGICO").Or(0)},
    {"total_clinical_beds", kNotNull, UInt16("QTLEITOCLINICO").Or(0)},
    {"total_icu_beds_sus", kNotNull, UInt16("QTLEITOUTI_SUS").Or(0)},
    {"total_icu_beds_non_sus", kNotNull, UInt16("QTLEITOUTI_NAOSUS").Or(0)},
    {"competence_year_month", kNotNull, Text("COMPETEN").Or("202401")},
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
