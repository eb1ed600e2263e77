/*
 * Defines the hospital-admission source without a subclass. The generic DatasusFileSource gets the
 * column mapping, a state-year-month file name and the portal-then-secondary-FTP mirror order.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

// Looked up at compile time; its location.path is formatted below with the whole file name as its
// single argument.
constexpr const catalog::Entry& kEntry = catalog::Find("datasus.sih");

constexpr char kHospitalMorbidity[] = "morbidade hospitalar";

constexpr CanonicalColumn kColumns[] = {
    {"record_id", false, Id("N_AIH", "AIH")},
    {"municipality_residence", false, Mun("MUNIC_RES")},
    {"municipality_hospital", false, Mun("MUNIC_MOV")},
    {"admission_date", false, Date("DT_INTER")},
    {"discharge_date", false, Date("DT_SAIDA")},
    {"length_of_stay_days", false, U16z("DIAS_PERM")},
    {"main_diagnosis_icd10", false, Text("DIAG_PRINC", "Z00")},
    {"secondary_diagnosis_icd10", true, OptText("DIAG_SECUN")},
    {"procedure_sigtap", false, Text("PROC_REA", "0000000000")},
    {"total_paid_amount", false, F64z("VAL_TOT")},
    {"icu_days", false, U16z("UTI_MES_TO")},
    {"death_outcome", false, One("MORTE")},
    // Filled by the CSAP enrichment, which knows the list of conditions.
    {"is_csap", false, rules::AllFalse{}},
};

// Batch failures go through CanonicalBatchFailureOf instantiated with the "morbidade hospitalar"
// label, not through TransformFailure as in SIASUS.
constexpr CanonicalTable kTable{kEntry.id, kColumns, &CanonicalBatchFailureOf<kHospitalMorbidity>};

std::string FilePath(const FetchRequest& request) {
  return fmt::format(kEntry.location.path,
                     fmt::format("{}{}{}.dbc", Jurisdiction(request), TwoDigitYear(request), TwoDigitMonth(request)));
}

}  // namespace

std::shared_ptr<const DataSource> MakeSihSource() {
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath,
                                             DatasusFileSource::Mirrors::kPortalThenSecondaryFtp);
}

}  // namespace zelnora::sources::datasus
