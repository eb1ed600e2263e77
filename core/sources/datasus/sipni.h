/*
 * Declares the SI-PNI table: its catalog entry, the mapping from the PNI fields and the yearly
 * file location.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// Several columns list two field names, e.g. COD_VACINA and IMUNO; only vaccination_event_id is
// kNotNull.
inline constexpr Column kSipniColumns[] = {
    {"vaccination_event_id", kNotNull, Text("ID_DOSE").OrRowNumber("VAC")},
    {"vaccine_code", kNullable, Text("COD_VACINA", "IMUNO")},
    {"vaccine_name", kNullable, Text("DS_VACINA", "NOME_VAC")},
    {"dose_order", kNullable, Text("DOSE", "TP_DOSE")},
    {"vaccination_date", kNullable, Date("DT_VACINA", "DATA_APLIC")},
    {"patient_municipality", kNullable, Municipality("MUN_RESID", "CODMUNRES")},
    {"vaccination_facility_cnes", kNullable, Text("CNES_ESTAB")},
    {"lot_number", kNullable, Text("LOTE")},
    {"patient_age_years", kNullable, UInt8("IDADE")},
    {"patient_sex", kNullable, Sex("SEXO").OrUnknownSex()},
};

/// Vaccinations: one file per state and year.
inline constexpr FileTable kSipni = {
    .entry = {"datasus.sipni", "SI-PNI / RNDS - Sistema de Informações do Programa Nacional de Imunizações",
              "DATASUS / CGPNI / Ministério da Saúde", "Diária / Mensal", "Município / Estabelecimento (CNES)",
              kBrazil, 1994, 2026, 1},
    .location = OnDatasusFtp("/dissemin/publicos/PNI/DADOS/PNI{}{:02}.dbc", kUpperState, kYearOfCentury),
    .canonical = {kSipniColumns},
};

}  // namespace zelnora::sources::datasus
