#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kSipniColumns[] = {
    {"vaccination_event_id", kNotNull, NonEmptyText("ID_DOSE").OrRowNumber("VAC")},
    {"vaccine_code", kNotNull, Text("COD_VACINA", "IMUNO").Or("00")},
    {"vaccine_name", kNotNull, Text("DS_VACINA", "NOME_VAC").Or("VACINA PADRAO SUS")},
    {"dose_order", kNotNull, Text("DOSE", "TP_DOSE").Or("D1")},
    {"vaccination_date", kNotNull, Date("DT_VACINA", "DATA_APLIC").Or(kEpochDay)},
    {"patient_municipality", kNotNull, Municipality("MUN_RESID", "CODMUNRES").Or("0000000")},
    {"vaccination_facility_cnes", kNotNull, Text("CNES_ESTAB").Or("0000000")},
    {"lot_number", kNullable, NonEmptyText("LOTE")},
    {"patient_age_years", kNullable, UInt8("IDADE")},
    {"patient_sex", kNullable, Sex("SEXO").Or("U")},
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
