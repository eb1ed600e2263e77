/*
 * Declares the fire-hotspot table as data. A column list maps each output name to the input fields
 * it reads and whether it may be null. A catalog entry holds the table's metadata and an HTTPS
 * location whose query takes the year.
 */
#pragma once

#include "sources/frame/mapped_source.h"
#include "sources/hosts.h"

namespace zelnora::sources::environmental {

// fire_event_id is the only column declared kNotNull. detection_timestamp_utc reads no input field
// and is declared Null of timestamp type.
inline constexpr Column kBdQueimadasColumns[] = {
    {"fire_event_id", kNotNull, Text("ID_FOCO").OrRowNumber("FIRE")},
    {"satellite_sensor", kNullable, Text("SATELITE")},
    {"detection_timestamp_utc", kNullable, Null(Output::kTimestamp)},
    {"latitude", kNullable, Float64("LATITUDE")},
    {"longitude", kNullable, Float64("LONGITUDE")},
    {"h3_index_res8", kNullable, Cell(8, "LATITUDE", "LONGITUDE")},
    {"municipality_code", kNullable, Municipality("ID_MUNICIPIO")},
    {"biome_name", kNullable, Text("BIOMA")},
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
