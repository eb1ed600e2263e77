/*
 * Defines the outpatient-production source: its canonical column mapping, a file name built from
 * sub-system, state, year and month, and a fetch that falls back to lettered parts. Siasus reuses
 * DatasusFileSource with FilePath for the plain name and overrides fetch. Every FetchFile call
 * writes into one SourceFetch, so the batches of all parts end up together in what is returned.
 */
#include <fmt/format.h>

#include "io/transport/ftp_failure.h"
#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.siasus");

constexpr CanonicalColumn kColumns[] = {
    {"record_id", false, Id("PA_DOC_ID", "AMB")},
    {"patient_municipality", false, Mun("PA_MUNPCN")},
    {"facility_cnes", false, Text("PA_CODUNI", "0000000")},
    {"facility_municipality", false, Mun("PA_UFMUN")},
    {"procedure_sigtap", false, Text("PA_PROC_ID", "0000000000")},
    {"service_date", false, Date("PA_CMP")},
    {"main_diagnosis_icd10", true, OptText("PA_CIDPRI")},
    {"quantity_produced", false, U32one("PA_QTDPRO")},
    {"total_paid_amount", false, F64z("PA_VALPRO")},
    // The stored code, untranslated.
    {"patient_sex", true, OptText("PA_SEXO")},
    {"patient_age_years", true, U16("PA_IDADE")},
};

constexpr CanonicalTable kTable{kEntry.id, kColumns, &TransformFailure};

// File name without its extension, e.g. PASP2401.
std::string FileStem(const FetchRequest& request) {
  // With no filter, state "sp", year 2024 and month 1 this gives "PA" + "SP" + "24" + "01" =
  // "PASP2401".
  return fmt::format("{}{}{}{}", UpperFilter(request, "sub_system", "PA"), UpperJurisdiction(request),
                     TwoDigitYear(request), TwoDigitMonth(request));
}

std::string FilePath(const FetchRequest& request) {
  return fmt::format(kEntry.location.path, fmt::format("{}.dbc", FileStem(request)));
}

class Siasus final : public DatasusFileSource {
 public:
  Siasus() : DatasusFileSource(kEntry, kTable, &FilePath) {}

  // DATASUS splits the production of large states into parts named with a
  // trailing letter (PASP2401a.dbc, PASP2401b.dbc, ...); the plain name then
  // does not exist. The parts are fetched in letter order until one is
  // missing, one batch each.
  asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                             const Infrastructure& infrastructure) const override {
    SourceFetch fetched;
    // fetched is passed to every FetchFile below, so the batches of each part add to those already
    // fetched.
    auto whole = co_await FetchFile(Location(FilePath(request)), infrastructure, fetched);
    if (whole) co_return fetched;
    // Only a missing file leads on to the lettered parts; any other error ends the fetch here.
    if (!transport::IsFileNotFound(whole.error())) co_return Fail(std::move(whole.error()));

    const std::string stem = FileStem(request);
    for (char part = 'a'; part <= 'z'; ++part) {
      auto fetched_part = co_await FetchFile(
          Location(fmt::format(kEntry.location.path, fmt::format("{}{}.dbc", stem, part))), infrastructure, fetched);
      if (fetched_part) continue;
      if (!transport::IsFileNotFound(fetched_part.error())) co_return Fail(std::move(fetched_part.error()));
      // The first missing letter ends the search, so parts after a gap are never tried.
      break;
    }
    // When no batch was fetched at all, e.g. part 'a' is missing too, the error reported is the
    // plain name's not-found.
    if (fetched.batches.empty()) co_return Fail(std::move(whole.error()));
    co_return fetched;
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeSiasusSource() { return std::make_shared<Siasus>(); }

}  // namespace zelnora::sources::datasus
