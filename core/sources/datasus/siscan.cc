/*
 * Defines the cancer-screening source as a plain DatasusFileSource built from the column mapping
 * of the exam fields and a file name made of exam type, state and year.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.siscan");
// Screening is mostly of women around fifty; an exam without a readable
// age is given that age rather than none.
constexpr std::uint8_t kAssumedAge = 50;

constexpr CanonicalColumn kColumns[] = {
    {"exam_id", false, Id("CO_EXAME", "NU_PEDIDO", "EXAM")},
    {"cancer_type", false, rules::Cancer{"TP_EXAME"}},
    {"exam_date", false, Date("DT_EXAME", "DT_COLETA")},
    {"patient_municipality", false, Mun("CO_MUNICIPIO_IBGE", "CODMUNRES")},
    {"patient_age_years", false, rules::UInt8{"NU_IDADE", kAssumedAge}},
    {"clinical_indication", true, OptText("DS_INDICACAO_CLINICA")},
    {"diagnostic_result", false, Text("DS_RESULTADO_DIAGNOSTICO", "DS_CONCLUSAO", "BI-RADS 1 / NORMAL")},
    {"biopsy_recommended", false, Flag("ST_RECOMENDA_BIOPSIA")},
};

// Batch failures go through TransformFailure, as in SIASUS and SI-PNI, with no dataset label.
constexpr CanonicalTable kTable{kEntry.id, kColumns, &TransformFailure};

std::string FilePath(const FetchRequest& request) {
  // The exam_type filter is upper-cased and defaults to MAM: no filter, "sp" and 2023 give
  // "MAMSP23.dbc".
  return fmt::format(kEntry.location.path, fmt::format("{}{}{}.dbc", UpperFilter(request, "exam_type", "MAM"),
                                                       UpperJurisdiction(request), TwoDigitYear(request)));
}

}  // namespace

std::shared_ptr<const DataSource> MakeSiscanSource() {
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath);
}

}  // namespace zelnora::sources::datasus
