/*
 * Describes the PeNSE school health survey as constant data: ten output fields and a catalog entry
 * whose HTTPS location puts the year into the archive path. The archive is never opened, so the
 * fields fix only the shape of the empty result.
 */
#pragma once

#include "sources/frame/download_only_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::surveys {

// Every field is kNotNull, with the same names, types and order as the schema PenseSource builds.
inline constexpr Field kPenseFields[] = {
    {"student_id", Output::kText, kNotNull},
    {"school_id", Output::kText, kNotNull},
    {"jurisdiction_code", Output::kText, kNotNull},
    {"survey_year", Output::kUInt16, kNotNull},
    {"age_years", Output::kUInt8, kNotNull},
    {"sex", Output::kText, kNotNull},
    {"tobacco_use_past_30d", Output::kBoolean, kNotNull},
    {"alcohol_use_past_30d", Output::kBoolean, kNotNull},
    {"physical_activity_minutes_weekly", Output::kUInt16, kNotNull},
    {"soda_consumption_daily", Output::kBoolean, kNotNull},
};

/// The school health survey, published as a ZIP archive of fixed-width text
/// files that is downloaded but not opened.
inline constexpr DownloadOnlyTable kPense = {
    .entry = {"ibge.pense", "Pesquisa Nacional de Saúde do Escolar (PeNSE)", "IBGE / Ministério da Saúde", "Trienal",
              "Aluno / Escola / Município", kBrazil, 2009, 2026, 2},
    .location = At(kHttps, hosts::kIbgeDownloads, "/pense/pense_{}/microdados/dados.zip", kYear),
    .fields = kPenseFields,
};

}  // namespace zelnora::sources::surveys
