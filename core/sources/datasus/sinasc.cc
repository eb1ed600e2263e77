/*
 * Defines the live-birth source as a plain DatasusFileSource built from the column mapping and a
 * per-state, per-year file name.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.sinasc");

constexpr char kLiveBirths[] = "nascidos vivos";

constexpr CanonicalColumn kColumns[] = {
    {"record_id", false, Id("NUMERODN", "SINASC")},
    {"country_iso3", false, kCountry},
    {"jurisdiction_code", false, Mun("CODMUNRES")},
    {"h3_index_res8", true, kNoCell},
    {"birth_date", false, Date("DTNASC")},
    {"birth_weight_grams", true, U16("PESO")},
    {"gestational_weeks", true, U8("SEMAGESTAC")},
    {"apgar_1min", true, U8("APGAR1")},
    {"apgar_5min", true, U8("APGAR5")},
    {"sex", true, Sex("SEXO")},
    {"race_ethnicity", true, Race("RACACOR")},
    {"mother_age_years", true, U8("IDADEMAE")},
    {"delivery_type", true, rules::Delivery{"PARTO"}},
    {"congenital_anomaly", true, One("IDANOMAL")},
};

// Batch failures carry the "nascidos vivos" label through CanonicalBatchFailureOf.
constexpr CanonicalTable kTable{kEntry.id, kColumns, &CanonicalBatchFailureOf<kLiveBirths>};

std::string FilePath(const FetchRequest& request) {
  // The state as written and the full year go into the catalog path, as for SIM: "SP", 2022.
  return fmt::format(kEntry.location.path, Jurisdiction(request), request.year);
}

}  // namespace

std::shared_ptr<const DataSource> MakeSinascSource() {
  // No Mirrors argument here, unlike SIH and SIM, so the three-argument constructor is used.
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath);
}

}  // namespace zelnora::sources::datasus
