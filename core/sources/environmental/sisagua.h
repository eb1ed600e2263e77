/*
 * Declares the drinking-water sample table as data: each output column with its nullability and
 * input fields, plus a catalog entry whose HTTPS path takes the year.
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::environmental {

// Only sample_id is kNotNull. It lists two input fields, read in order. Every other column, the
// flags included, is declared nullable here.
inline constexpr Column kSisaguaColumns[] = {
    {"sample_id", kNotNull, Text("ID_AMOSTRA", "NU_AMOSTRA").OrRowNumber("WATER")},
    {"collection_date", kNullable, Date("DT_COLETA")},
    {"municipality_code", kNullable, Municipality("CO_IBGE_MUNICIPIO")},
    {"water_supply_system_id", kNullable, Text("CO_SISTEMA_ABASTECIMENTO")},
    {"sampling_point_type", kNullable, Text("TP_PONTO_COLETA")},
    {"total_coliforms_detected", kNullable, Flag("ST_COLIFORMES_TOTAIS")},
    {"escherichia_coli_detected", kNullable, Flag("ST_E_COLI")},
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
