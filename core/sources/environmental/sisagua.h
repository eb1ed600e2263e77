#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::environmental {

inline constexpr Column kSisaguaColumns[] = {
    {"sample_id", kNotNull, NonEmptyText("ID_AMOSTRA", "NU_AMOSTRA").OrRowNumber("WATER")},
    {"collection_date", kNotNull, Date("DT_COLETA").Or(kEpochDay)},
    {"municipality_code", kNotNull, Municipality("CO_IBGE_MUNICIPIO").Or("0000000")},
    {"water_supply_system_id", kNotNull, Text("CO_SISTEMA_ABASTECIMENTO").Or("SAA01")},
    {"sampling_point_type", kNotNull, Text("TP_PONTO_COLETA").Or("REDE_DISTRIBUICAO")},
    {"total_coliforms_detected", kNotNull, Flag("ST_COLIFORMES_TOTAIS").Or(false)},
    {"escherichia_coli_detected", kNotNull, Flag("ST_E_COLI").Or(false)},
    {"free_residual_chlorine_mg_l", kNullable, Float32("VL_CLORO_RESIDUAL")},
    {"turbidity_ntu", kNullable, Float32("VL_TURBIDEZ")},
    {"fluoride_mg_l", kNullable, Float32("VL_FLUORETO")},
};

/// Drinking-water quality samples.
inline constexpr MappedTable kSisagua = {
    .entry = {"environmental.sisagua", "SISAGUA - Vigilância da Qualidade da Água para Consumo Humano",
              "Ministério da Saúde / SVSA", "Mensal", "Município / Ponto de Coleta (IBGE)", kBrazil, 2007, 2026, 3},
    .location = At(kHttps, hosts::kFederalOpenData, "/dados/conjuntos-dados/sisagua-vigilancia/{}.parquet", kYear),
    .columns = kSisaguaColumns,
};

}  // namespace zelnora::sources::environmental
