#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

inline constexpr Column kCadUnicoColumns[] = {
    {"family_id", kNotNull, NonEmptyText("CD_FAMILIA", "COD_FAMILIAR_FAM").OrRowNumber("FAM")},
    {"municipality_code", kNotNull, Municipality("CD_IBGE", "CD_MUNICIPIO").Or("0000000")},
    {"h3_index_res8", kNullable, Null(Output::kUInt64)},
    // A missing or unreadable flag counts as true, except the sewage network.
    {"is_extreme_poverty", kNotNull, Flag("MARC_PBF").Or(true)},
    {"receives_income_transfer", kNotNull, Flag("MARC_BENEFICIO").Or(true)},
    {"number_of_family_members", kNotNull, UInt8("QT_PESSOAS_FAM").Or(3)},
    {"has_piped_water", kNotNull, Flag("ST_AGUA_CANALIZADA").Or(true)},
    {"has_sewage_network", kNotNull, Flag("ST_REDE_ESGOTO").Or(false)},
    {"has_electricity", kNotNull, Flag("ST_ENERGIA_ELETRICA").Or(true)},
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
