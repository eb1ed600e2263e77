#pragma once

#include "sources/frame/download_only_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

inline constexpr Field kMunicFields[] = {
    {"jurisdiction_code", Output::kText, kNotNull},
    {"survey_year", Output::kUInt16, kNotNull},
    {"has_municipal_health_plan", Output::kBoolean, kNotNull},
    {"has_municipal_health_fund", Output::kBoolean, kNotNull},
    {"has_health_council", Output::kBoolean, kNotNull},
    {"emergency_contingency_plan", Output::kBoolean, kNotNull},
    {"primary_care_teams_count", Output::kUInt32, kNotNull},
};

/// The municipal institutions survey, published as a ZIP archive of
/// fixed-width text files that is downloaded but not opened.
inline constexpr DownloadOnlyTable kMunic = {
    .entry = {"ibge.munic", "Pesquisa de Informações Básicas Municipais (MUNIC)", kIbge, "Bienal",
              "Município (5570 municípios)", kBrazil, 1999, 2026, 4},
    .location = At(kHttps, hosts::kIbgeDownloads, "/Perfil_Municipios/MUNIC_{}/Base_de_Dados.zip", kYear),
    .fields = kMunicFields,
};

}  // namespace zelnora::sources::surveys
