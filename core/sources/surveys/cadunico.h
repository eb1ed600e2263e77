/*
 * Declares the CadÚnico source as constant data: a column table giving each output column's
 * nullability and the publisher columns it reads, and a MappedTable that ties it to the catalog
 * entry and an HTTPS location. The location's two placeholders take, in order, the jurisdiction
 * lower-cased with "BR" as default, and the year.
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

// family_id is the only kNotNull column; every other column may be null, and most read one of two
// publisher names, such as CD_IBGE or CD_MUNICIPIO.
inline constexpr Column kCadUnicoColumns[] = {
    {"family_id", kNotNull, Text("CD_FAMILIA", "COD_FAMILIAR_FAM").OrRowNumber("FAM")},
    {"municipality_code", kNullable, Municipality("CD_IBGE", "CD_MUNICIPIO")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    {"is_extreme_poverty", kNullable, Flag("MARC_PBF")},
    {"receives_income_transfer", kNullable, Flag("MARC_BENEFICIO")},
    {"number_of_family_members", kNullable, UInt8("QT_PESSOAS_FAM")},
    {"has_piped_water", kNullable, Flag("ST_AGUA_CANALIZADA")},
    {"has_sewage_network", kNullable, Flag("ST_REDE_ESGOTO")},
    {"has_electricity", kNullable, Flag("ST_ENERGIA_ELETRICA")},
};

/// The social register of the Ministry of Social Development: registered
/// low-income families.
inline constexpr MappedTable kCadUnico = {
    .entry = {"mds.cadunico", "CadÚnico - Cadastro Único para Programas Sociais",
              "Ministério do Desenvolvimento e Assistência Social (MDS)", "Mensal", "Município / Família (IBGE)",
              kBrazil, 2003, 2026, 2},
    .location = At(kHttps, hosts::kFederalOpenData, "/dados/conjuntos-dados/cadunico/cadunico_{}_{}.parquet",
                   Jurisdiction("BR", LetterCase::kLower), kYear),
    .columns = kCadUnicoColumns,
};

}  // namespace zelnora::sources::surveys
