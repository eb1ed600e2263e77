#pragma once

#include "sources/frame/download_only_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::global {

inline constexpr Field kOpenAqFields[] = {
    {"measurement_id", Output::kText, kNotNull},
    {"location_name", Output::kText, kNotNull},
    {"country_iso3", Output::kText, kNotNull},
    {"h3_index_res8", Output::kUInt64, kNullable},
    {"timestamp_utc", Output::kTimestamp, kNotNull},
    {"pollutant", Output::kText, kNotNull},
    {"value_micrograms_m3", Output::kFloat32, kNotNull},
    {"latitude", Output::kFloat64, kNotNull},
    {"longitude", Output::kFloat64, kNotNull},
};

/// Air quality measurements. The API answers in JSON, which nothing here
/// decodes: the download is made and the result is always empty.
inline constexpr DownloadOnlyTable kOpenAq = {
    .entry = {"global.openaq", "OpenAQ Global Air Quality Monitoring", "OpenAQ Community / EPA / EEA",
              "Horário e Diário", "Estação Terrestre / Célula H3 Res 8", kWorld, 2015, 2026, 3},
    .location = At(kHttps, hosts::kOpenAqApi, "/v2/measurements?country={}&year={}", CoverageCountry("BRA"), kYear),
    .fields = kOpenAqFields,
};

}  // namespace zelnora::sources::global
