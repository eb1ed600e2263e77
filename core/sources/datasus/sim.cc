/*
 * Defines the mortality source as a plain DatasusFileSource built from the column mapping, a
 * per-state, per-year file name and the portal-then-secondary-FTP mirror order.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.sim");

constexpr char kMortality[] = "mortalidade";

constexpr CanonicalColumn kColumns[] = {
    {"record_id", false, Id("NUMERODO", "SIM")},
    {"country_iso3", false, kCountry},
    {"jurisdiction_code", false, Mun("CODMUNRES")},
    {"h3_index_res8", true, kNoCell},
    {"event_date", false, Date("DTOBITO")},
    {"underlying_cause_icd10", false, Text("CAUSABAS", "R99")},
    {"underlying_cause_icd11", true, rules::AllNullText{}},
    {"age_years", true, rules::SimAge{"IDADE"}},
    {"sex", true, Sex("SEXO")},
    {"race_ethnicity", true, Race("RACACOR")},
    {"maternal_death", true, One("OBITOMATER")},
};

constexpr CanonicalTable kTable{kEntry.id, kColumns, &CanonicalBatchFailureOf<kMortality>};

std::string FilePath(const FetchRequest& request) {
  // Two arguments go straight into the catalog path: the state as written and the full year, e.g.
  // "SP" and 2022, not a two-digit year.
  return fmt::format(kEntry.location.path, Jurisdiction(request), request.year);
}

}  // namespace

std::shared_ptr<const DataSource> MakeSimSource() {
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath,
                                             DatasusFileSource::Mirrors::kPortalThenSecondaryFtp);
}

}  // namespace zelnora::sources::datasus
