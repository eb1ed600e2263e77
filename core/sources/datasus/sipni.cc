/*
 * Defines the vaccination source as a plain DatasusFileSource built from the column mapping of the
 * PNI fields and a per-state, per-year file name.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.sipni");

constexpr CanonicalColumn kColumns[] = {
    {"vaccination_event_id", false, Id("ID_DOSE", "VAC")},
    {"vaccine_code", false, Text("COD_VACINA", "IMUNO", "00")},
    {"vaccine_name", false, Text("DS_VACINA", "NOME_VAC", "VACINA PADRAO SUS")},
    {"dose_order", false, Text("DOSE", "TP_DOSE", "D1")},
    {"vaccination_date", false, Date("DT_VACINA", "DATA_APLIC")},
    {"patient_municipality", false, Mun("MUN_RESID", "CODMUNRES")},
    {"vaccination_facility_cnes", false, Text("CNES_ESTAB", "0000000")},
    {"lot_number", true, OptText("LOTE")},
    {"patient_age_years", true, U8("IDADE")},
    {"patient_sex", true, Sex("SEXO")},
};

// Batch failures go to TransformFailure, without the dataset label that the
// CanonicalBatchFailureOf sources carry.
constexpr CanonicalTable kTable{kEntry.id, kColumns, &TransformFailure};

std::string FilePath(const FetchRequest& request) {
  // Only the state is upper-cased and no filter takes part: "sp" in 2023 gives "PNI" + "SP" + "23"
  // = "PNISP23.dbc", and a request with no state gives "PNIBR23.dbc".
  return fmt::format(kEntry.location.path,
                     fmt::format("PNI{}{}.dbc", UpperJurisdiction(request), TwoDigitYear(request)));
}

}  // namespace

std::shared_ptr<const DataSource> MakeSipniSource() {
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath);
}

}  // namespace zelnora::sources::datasus
