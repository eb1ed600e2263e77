#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

inline constexpr Column kBpsColumns[] = {
    {"purchase_id", kNotNull, NonEmptyText("NU_COMPRA", "ID_ITEM").OrRowNumber("BUY")},
    {"procurement_date", kNotNull, Date("DT_COMPRA", "DT_HOMOLOGACAO").Or(kEpochDay)},
    {"buyer_jurisdiction", kNotNull, Municipality("CO_IBGE_COMPRADOR").Or("0000000")},
    {"active_ingredient", kNotNull,
     Text("DS_PRINCIPIO_ATIVO", "NOME_MEDICAMENTO").Or("MEDICAMENTO NAO INFORMADO")},
    {"atc_code", kNullable, NonEmptyText("CO_ATC")},
    {"dosage_form", kNotNull, Text("DS_FORMA_FARMACEUTICA").Or("COMPRIMIDO")},
    {"quantity_purchased", kNotNull, UInt32("QT_ADQUIRIDA").Or(1)},
    {"unit_price_brl", kNotNull, Float64("VL_UNITARIO").Or(0)},
    {"total_price_brl", kNotNull, Float64("VL_TOTAL").Or(0)},
};

/// Medicine purchases: one file per year. Prices are national: the
/// jurisdiction plays no part.
inline constexpr FileTable kBps = {
    .entry = {"datasus.bps", "BPS / CMED - Banco de Preços em Saúde e Fármacos", "Ministério da Saúde / Anvisa",
              "Mensal / Semestral", "Município / Ente Comprador", kBrazil, 2000, 2026, 5},
    .location = OnDatasusFtp("/dissemin/publicos/BPS/DADOS/BPS_{}.dbc", kYear),
    .canonical = {kBpsColumns},
};

}  // namespace zelnora::sources::datasus
