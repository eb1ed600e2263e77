/*
 * Declares the continuous PNAD source as constant data: its column table and a MappedTable whose
 * HTTPS location takes three values, the year for the directory, then the four-digit year and the
 * two-digit quarter for the file name. For year 2023 and quarter 2 that gives
 * .../2023/PNADC_2023_trimestre_02.parquet.
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

// survey_id is the only kNotNull column; survey_year and survey_quarter accept the publisher name
// in two letter cases, Ano or ANO and Trimestre or TRIMESTRE.
inline constexpr Column kPnadColumns[] = {
    {"survey_id", kNotNull, Text("UPA", "ID_DOMICILIO").OrRowNumber("PNAD")},
    {"survey_year", kNullable, UInt16("Ano", "ANO")},
    {"survey_quarter", kNullable, UInt8("Trimestre", "TRIMESTRE")},
    {"state_code", kNullable, Text("UF")},
    {"sample_weight", kNullable, Float64("V1028", "PESO_AMOSTRAL")},
    {"head_of_household_sex", kNullable, Text("V2007", "SEXO_RESP")},
    {"per_capita_household_income", kNullable, Float64("VD5008", "RENDA_PERCAPITA")},
    {"has_private_health_insurance", kNullable, Flag("V4001", "PLANO_SAUDE")},
    {"education_level_years", kNullable, UInt8("VD3005", "ANOS_ESTUDO")},
};

/// The continuous household sample survey, one file per quarter.
inline constexpr MappedTable kPnad = {
    .entry = {"ibge.pnad", "IBGE PNAD Contínua - Pesquisa Nacional por Amostra de Domicílios", kIbge, "Trimestral",
              "Unidade Federativa / Grande Região", kBrazil, 2012, 2026, 2},
    .location = At(kHttps, hosts::kIbgeDownloads,
                   "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/"
                   "{}/PNADC_{:04}_trimestre_{:02}.parquet",
                   kYear, kYear, kQuarter),
    .columns = kPnadColumns,
};

}  // namespace zelnora::sources::surveys
