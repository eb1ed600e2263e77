#include <fmt/format.h>

#include "io/transport/ftp_failure.h"
#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.sinan");
// DATASUS moves a year's files here from PRELIM once the year is closed.
constexpr std::string_view kClosedYearsPath = "/dissemin/publicos/SINAN/DADOS/FINAIS/{}";

constexpr CanonicalColumn kColumns[] = {
    {"notification_id", false, Id("NU_NOTIFIC", "SINAN")},
    {"disease_code", false, Text("ID_AGRAVO", "A90")},
    {"notification_date", false, Date("DT_NOTIFIC")},
    {"symptom_onset_date", true, OptDate("DT_SIN_PRI")},
    {"patient_municipality", false, Mun("ID_MN_RESI")},
    {"notification_municipality", false, Mun("ID_MUNICIP")},
    {"h3_index_res8", true, kNoCell},
    {"age_years", true, rules::SinanAge{"NU_IDADE_N"}},
    // The stored code, untranslated.
    {"sex", true, Text("CS_SEXO", "U")},
    {"diagnostic_criterion", true, OptText("CRITERIO")},
    {"case_classification", true, OptText("CLASSI_FIN")},
    {"closure_outcome", true, OptText("EVOLUCAO")},
};

constexpr CanonicalTable kTable{kEntry.id, kColumns, &TransformFailure};

std::string FileName(const FetchRequest& request) {
  return fmt::format("{}{}{}.dbc", UpperFilter(request, "disease", "DENG"), UpperJurisdiction(request),
                     TwoDigitYear(request));
}

std::string FilePath(const FetchRequest& request) {
  return fmt::format(kEntry.location.path, FileName(request));
}

class Sinan final : public DatasusFileSource {
 public:
  Sinan() : DatasusFileSource(kEntry, kTable, &FilePath) {}

  // A closed year's file is no longer under PRELIM: when that file does not
  // exist, the same name is fetched from FINAIS. If it is missing there too,
  // the PRELIM failure names the location the user asked for.
  asio::awaitable<Result<SourceFetch>> fetch(const FetchRequest& request,
                                             const Infrastructure& infrastructure) const override {
    SourceFetch fetched;
    auto preliminary = co_await FetchFile(Location(FilePath(request)), infrastructure, fetched);
    if (preliminary) co_return fetched;
    if (!transport::IsFileNotFound(preliminary.error())) co_return Fail(std::move(preliminary.error()));

    auto closed = co_await FetchFile(Location(fmt::format(kClosedYearsPath, FileName(request))), infrastructure,
                                     fetched);
    if (closed) co_return fetched;
    if (transport::IsFileNotFound(closed.error())) co_return Fail(std::move(preliminary.error()));
    co_return Fail(std::move(closed.error()));
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeSinanSource() { return std::make_shared<Sinan>(); }

}  // namespace zelnora::sources::datasus
