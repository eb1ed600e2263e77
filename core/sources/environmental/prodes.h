/*
 * Declares the yearly deforestation table as download-only. Its fields fix the output schema, its
 * catalog entry the metadata, and its location is a plain HTTP path that takes the year.
 */
#pragma once

#include "sources/frame/download_only_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::environmental {

// The order, types and nullability listed here make up the table's schema. Only h3_index_res8 may
// be null.
inline constexpr Field kProdesFields[] = {
    {"polygon_id", Output::kText, kNotNull},
    {"jurisdiction_code", Output::kText, kNotNull},
    {"h3_index_res8", Output::kUInt64, kNullable},
    {"biome_name", Output::kText, kNotNull},
    {"year", Output::kUInt16, kNotNull},
    {"deforested_area_sq_km", Output::kFloat64, kNotNull},
    {"latitude", Output::kFloat64, kNotNull},
    {"longitude", Output::kFloat64, kNotNull},
};

/// Yearly deforestation. The file is downloaded but not decoded: its
/// polygons have no mapping onto these columns yet.
inline constexpr DownloadOnlyTable kProdes = {
    .entry = {"environmental.prodes", "Monitoramento de Desmatamento por Satélite (PRODES / INPE)", kInpe, "Anual",
              "Polígonos / Células H3 / Municípios", kBrazil, 1988, 2026, 3},
    .location = At(kHttp, hosts::kInpeTerraBrasilis,
                   "/download/dataset/prodes-legal-amz/yearly/deforestation_{}.parquet", kYear),
    .fields = kProdesFields,
};

}  // namespace zelnora::sources::environmental
