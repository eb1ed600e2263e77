#pragma once

#include "sources/frame/download_only_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

inline constexpr Field kPofFields[] = {
    {"household_id", Output::kText, kNotNull},
    {"jurisdiction_code", Output::kText, kNotNull},
    {"reference_year", Output::kUInt16, kNotNull},
    {"total_monthly_income", Output::kFloat64, kNotNull},
    {"health_expenditure_total", Output::kFloat64, kNotNull},
    {"medication_expenditure", Output::kFloat64, kNotNull},
    {"health_insurance_expenditure", Output::kFloat64, kNotNull},
    {"catastrophic_expenditure_flag", Output::kBoolean, kNotNull},
};

/// The household budget survey, published as a ZIP archive of fixed-width
/// text files that is downloaded but not opened.
inline constexpr DownloadOnlyTable kPof = {
    .entry = {"ibge.pof", "Pesquisa de Orçamentos Familiares (POF)", kIbge, "Quinquenal",
              "Domicílio / UF / Grande Região", kBrazil, 2002, 2026, 2},
    .location = At(kHttps, hosts::kIbgeDownloads, "/Orcamentos_Familiares/POF_{}/Microdados/dados.zip", kYear),
    .fields = kPofFields,
};

}  // namespace zelnora::sources::surveys
