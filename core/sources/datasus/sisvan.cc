/*
 * Defines the nutritional-assessment source as a plain DatasusFileSource built from the column
 * mapping of the SISVAN fields and a per-state, per-year file name.
 */
#include <fmt/format.h>

#include "sources/datasus/datasus_source.h"
#include "sources/datasus/datasus_sources.h"
#include "sources/datasus/request_values.h"

namespace zelnora::sources::datasus {
namespace {

constexpr const catalog::Entry& kEntry = catalog::Find("datasus.sisvan");

constexpr CanonicalColumn kColumns[] = {
    {"assessment_id", false, Id("ID_ACOMP", "NUTRI")},
    {"assessment_date", false, Date("DT_ACOMP")},
    {"patient_municipality", false, Mun("CO_MUNICIPIO_IBGE", "CODMUNRES")},
    {"h3_index_res8", true, kNoCell},
    {"age_months", false, U16z("NU_IDADE_MESES")},
    {"sex", false, Sex("SG_SEXO")},
    {"weight_kg", false, rules::Float32OrZero{"NU_PESO"}},
    {"height_cm", false, rules::Float32OrZero{"NU_ALTURA"}},
    {"bmi", true, rules::BodyMass{"NU_IMC", "NU_PESO", "NU_ALTURA"}},
    {"who_growth_classification", true, rules::TextOrNull{"DS_FAIXA_IMC", "CLAS_ESTADO_NUTRICIONAL"}},
};

// Batch failures go through TransformFailure.
constexpr CanonicalTable kTable{kEntry.id, kColumns, &TransformFailure};

std::string FilePath(const FetchRequest& request) {
  // Unlike the other names, this one keeps the full year and uses underscores: "sp" in 2021 gives
  // "VAN_SP_2021.dbc".
  return fmt::format(kEntry.location.path, fmt::format("VAN_{}_{}.dbc", UpperJurisdiction(request), request.year));
}

}  // namespace

std::shared_ptr<const DataSource> MakeSisvanSource() {
  return std::make_shared<DatasusFileSource>(kEntry, kTable, &FilePath);
}

}  // namespace zelnora::sources::datasus
