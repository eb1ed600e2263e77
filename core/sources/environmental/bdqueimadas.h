#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::environmental {

// A point in the Amazon near Coari (AM) stands in for a focus without
// coordinates.
inline constexpr Point kNearCoari{-3.4653, -62.2159};

inline constexpr Column kBdQueimadasColumns[] = {
    {"fire_event_id", kNotNull, NonEmptyText("ID_FOCO").OrRowNumber("FIRE")},
    {"satellite_sensor", kNotNull, Text("SATELITE").Or("AQUA_M-T")},
    {"detection_timestamp_utc", kNotNull, FixedTimestamp(kFixedObservationSeconds)},
    {"latitude", kNotNull, Float64("LATITUDE").Or(kNearCoari.latitude)},
    {"longitude", kNotNull, Float64("LONGITUDE").Or(kNearCoari.longitude)},
    {"h3_index_res8", kNotNull, Cell(8, "LATITUDE", "LONGITUDE").Or(kNearCoari)},
    {"municipality_code", kNotNull, Municipality("ID_MUNICIPIO").Or("0000000")},
    {"biome_name", kNotNull, Text("BIOMA").Or("AMAZONIA")},
    {"fire_radiative_power_mw", kNullable, Float32("FRP")},
    {"estimated_pm25_ug_m3", kNullable, EstimatedPm25("PM25", "FRP")},
};

/// Satellite fire hotspots.
inline constexpr MappedTable kBdQueimadas = {
    .entry = {"environmental.bdqueimadas", "BDQueimadas - Focos de Calor e Fumaça por Satélite", kInpe,
              "Diária / Satelital", "Ponto Geográfico (WGS84)", kBrazil, 1998, 2026, 3},
    .location = At(kHttps, hosts::kInpeQueimadas, "/queimadas/dados-abertos/download/?ano={}&pais=Brasil", kYear),
    .columns = kBdQueimadasColumns,
};

}  // namespace zelnora::sources::environmental
