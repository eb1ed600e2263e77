/*
 * Defines the CNES health facility source: twelve canonical columns, one of them (h3_index_res8)
 * always null, and a path built from the request's "type" filter, jurisdiction, year and month.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.cnes");
// Passed as the default for the "type" filter in both the directory and the file name.
constexpr std::string_view kDefaultGroup = "ST";

constexpr CanonicalColumn kColumns[] = {
    {"cnes_id", false, Text("CNES", "0000000")},
    {"facility_name", false, Text("NOMEFANT", "RAZAOSOC", "ESTABELECIMENTO DE SAUDE")},
    {"jurisdiction_code", false, Mun("CODUFMUN")},
    {"h3_index_res8", true, kNoCell},
    {"management_type", false, Text("TPGESTAO", "M")},
    {"facility_type_code", false, Text("TP_UNID", "00")},
    {"has_emergency_care", false, Flag("ATEND_PRONTO_SOCORRO", "ATENDURG")},
    {"total_surgical_beds", false, U16z("QTLEITOCIRURGICO")},
    {"total_clinical_beds", false, U16z("QTLEITOCLINICO")},
    {"total_icu_beds_sus", false, U16z("QTLEITOUTI_SUS")},
    {"total_icu_beds_non_sus", false, U16z("QTLEITOUTI_NAOSUS")},
    {"competence_year_month", false, Text("COMPETEN", "202401")},
};

constexpr CanonicalTable kTable{kEntry.id, kColumns, &TransformFailure};

// The group's directory keeps the case the caller gave; the file name is
// upper-cased.
std::string FilePath(const FetchRequest& request) {
  // The path template has two slots: the directory receives the group as given, and the file name
  // joins the upper-cased group, upper-cased jurisdiction, two-digit year and two-digit month;
  // group "st", jurisdiction "sp" and March 2024 give directory "st" and file "STSP2403.dbc".
  return fmt::format(kEntry.location.path, Filter(request, "type", kDefaultGroup),
                     fmt::format("{}{}{}{}.dbc", UpperFilter(request, "type", kDefaultGroup),
                                 UpperJurisdiction(request), TwoDigitYear(request), TwoDigitMonth(request)));
}

}  // namespace

std::shared_ptr<const DataSource> MakeCnesSource() {
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath);
}

}  // namespace zelnora::sources::datasus
