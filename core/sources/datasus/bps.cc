/*
 * Defines the BPS medicine purchase source: a fixed mapping of publisher columns onto nine
 * canonical columns, and a path function, both handed to DatasusFileSource.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.bps");

constexpr CanonicalColumn kColumns[] = {
    {"purchase_id", false, Id("NU_COMPRA", "ID_ITEM", "BUY")},
    {"procurement_date", false, Date("DT_COMPRA", "DT_HOMOLOGACAO")},
    {"buyer_jurisdiction", false, Mun("CO_IBGE_COMPRADOR")},
    {"active_ingredient", false, Text("DS_PRINCIPIO_ATIVO", "NOME_MEDICAMENTO", "MEDICAMENTO NAO INFORMADO")},
    {"atc_code", true, OptText("CO_ATC")},
    {"dosage_form", false, Text("DS_FORMA_FARMACEUTICA", "COMPRIMIDO")},
    {"quantity_purchased", false, U32one("QT_ADQUIRIDA")},
    {"unit_price_brl", false, F64z("VL_UNITARIO")},
    {"total_price_brl", false, F64z("VL_TOTAL")},
};

// Columns are built in kColumns order, and assembly failures report the library's message as a
// Transform error.
constexpr CanonicalTable kTable{kEntry.id, kColumns, &TransformFailure};

// Prices are national: the jurisdiction plays no part.
std::string FilePath(const FetchRequest& request) {
  // The catalog path is a format string with one slot; for year 2021 that slot receives
  // "BPS_2021.dbc".
  return fmt::format(kEntry.location.path, fmt::format("BPS_{}.dbc", request.year));
}

}  // namespace

std::shared_ptr<const DataSource> MakeBpsSource() {
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath);
}

}  // namespace zelnora::sources::datasus
