/*
 * Declares the BPS table as compile-time data: nine column rules, and a FileTable whose entry
 * holds the catalog texts, Brazil coverage, years 2000 to 2026 and category 5, located on the
 * DATASUS FTP path with the year filling its slot.
 */
#pragma once

#include "sources/datasus/file_source.h"

namespace zelnora::sources::datasus {

// purchase_id is the only column declared not null.
inline constexpr Column kBpsColumns[] = {
    {"purchase_id", kNotNull, Text("NU_COMPRA", "ID_ITEM").OrRowNumber("BUY")},
    {"procurement_date", kNullable, Date("DT_COMPRA", "DT_HOMOLOGACAO")},
    {"buyer_jurisdiction", kNullable, Municipality("CO_IBGE_COMPRADOR")},
    {"active_ingredient", kNullable,
     Text("DS_PRINCIPIO_ATIVO", "NOME_MEDICAMENTO")},
    {"atc_code", kNullable, Text("CO_ATC")},
    {"dosage_form", kNullable, Text("DS_FORMA_FARMACEUTICA")},
    {"quantity_purchased", kNullable, UInt32("QT_ADQUIRIDA")},
    {"unit_price_brl", kNullable, Float64("VL_UNITARIO")},
    {"total_price_brl", kNullable, Float64("VL_TOTAL")},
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
