/*
 * Checks that each source maps a publisher table onto its own canonical schema, once per
 * MappingCase. A case gives the source id, the fetch request, the publisher's column types and
 * rows as JSON, and the canonical rows expected back. The first test serves the rows as Parquet
 * and compares the returned batch with the expected table column by column. The second keeps only
 * columns whose names fit a DBF field, writes them as DBF, reads that DBF back, and requires that
 * the DBF bytes and a Parquet made from the decoded table give equal batches.
 */
#include <arrow/api.h>
#include <gtest/gtest.h>

#include <string>

#include "codecs/dbf/reader.h"
#include "survey_tables.h"

namespace zelnora::sources {
namespace {

using testing::DbfOf;
using testing::FetchServed;
using testing::OnlyBatch;
using testing::ParquetOf;
using testing::SourceOf;
using testing::TableOf;

// A publisher table given to one source, and the canonical rows it must
// give. Row 0 fills the first name of every two-name rule, row 1 the second
// name, and the last row holds nothing: only identifiers are filled in.
struct MappingCase {
  // Looks up the source through SourceOf, and also names the instantiated test once its dots
  // become underscores.
  std::string id;
  // Passed unchanged to FetchServed by both tests, so a source that filters on year, jurisdiction
  // or indicator sees the same request in the Parquet and DBF runs.
  FetchRequest request;
  // The schema TableOf reads `rows` with, so every JSON key in `rows` must be one of these names;
  // two names that feed one canonical column each get their own field here.
  arrow::FieldVector inputs;
  // JSON array of publisher rows; a row may leave out any column, and the last row leaves out all
  // of them or holds only a value no identifier rule reads.
  std::string rows;
  // JSON array read against the source's own schema, so keys are canonical names; for example
  // ibge.censo expects CD_MUN "355030" to come back as municipality_code "3550308", ANO 70000 to
  // leave census_year unset, and the empty third row to get census_sector_id "SECTOR_2".
  std::string expected;
};

// Lets gtest print a failing parameter by its id instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const MappingCase& c) { return out << c.id; }

// Field helpers for building `inputs`: Text is utf8, Int is int64 and Real is float64, the three
// types the cases need besides one date32 field.
std::shared_ptr<arrow::Field> Text(const std::string& name) { return arrow::field(name, arrow::utf8()); }
std::shared_ptr<arrow::Field> Int(const std::string& name) { return arrow::field(name, arrow::int64()); }
std::shared_ptr<arrow::Field> Real(const std::string& name) { return arrow::field(name, arrow::float64()); }

// A request with only the year set; every other field keeps its default.
FetchRequest YearOnly(std::uint16_t year) {
  FetchRequest request;
  request.year = year;
  return request;
}

// Year plus jurisdiction, for sources whose request names a state.
FetchRequest ForJurisdiction(std::uint16_t year, std::string jurisdiction) {
  FetchRequest request = YearOnly(year);
  request.jurisdiction = std::move(jurisdiction);
  return request;
}

// Adds the filter under the key "indicator"; the request is fresh, so emplace always inserts.
FetchRequest ForIndicator(std::uint16_t year, std::string indicator) {
  FetchRequest request = YearOnly(year);
  request.extra_filters.emplace("indicator", std::move(indicator));
  return request;
}

// The columns of `table` whose names a DBF field can hold (11 bytes).
std::shared_ptr<arrow::RecordBatch> DbfExpressible(const std::shared_ptr<arrow::RecordBatch>& table) {
  // Length is counted in bytes of the std::string, so a multibyte name counts each byte; for
  // example "ID_DOMICILIO" is 12 bytes and is dropped, while "CD_FAMILIA" at 10 is kept.
  std::vector<int> kept;
  for (int i = 0; i < table->num_columns(); ++i) {
    if (table->schema()->field(i)->name().size() <= 11) kept.push_back(i);
  }
  // Indices are collected in ascending order, so kept columns stay in their original order;
  // ValueOrDie aborts the test binary if the selection fails.
  return table->SelectColumns(kept).ValueOrDie();
}

// Value-parameterized fixture with no state of its own; each TEST_P body reads its case through
// GetParam.
class SourceMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(SourceMapping, ParquetRowsMapOntoTheCanonicalColumns) {
  const MappingCase& c = GetParam();
  const auto source = SourceOf(c.id);
  // A null result means the JSON rows could not be read against `inputs`, so the assert stops
  // before any fetch.
  const auto raw = TableOf(c.inputs, c.rows);
  ASSERT_NE(raw, nullptr);
  // Serves the Parquet bytes of the raw table to the source; the null check below treats a missing
  // batch as failure.
  const auto batch = OnlyBatch(FetchServed(*source, c.request, ParquetOf(raw)));
  ASSERT_NE(batch, nullptr);
  // Built from the source's own fields, so each expected column already has the canonical name and
  // type.
  const auto expected = TableOf(source->schema()->fields(), c.expected);
  ASSERT_NE(expected, nullptr);
  // The whole schema is compared first; the loop then reports each differing column by name, with
  // both arrays printed.
  EXPECT_TRUE(batch->schema()->Equals(*source->schema()));
  // Iterates over the expected columns, which come from the same schema the batch is checked
  // against above.
  for (int i = 0; i < expected->num_columns(); ++i) {
    EXPECT_TRUE(batch->column(i)->Equals(*expected->column(i)))
        << batch->schema()->field(i)->name() << ": " << batch->column(i)->ToString() << "\nexpected "
        << expected->column(i)->ToString();
  }
}

// Compares the DBF decoding path with the Parquet path for the same content, rather than with the
// expected JSON.
TEST_P(SourceMapping, DbfAndParquetOfOneTableGiveIdenticalBatches) {
  const MappingCase& c = GetParam();
  const auto source = SourceOf(c.id);
  // DbfExpressible must run before DbfOf, as a DBF field name holds 11 bytes; columns it drops,
  // such as "RENDA_PERCAPITA", are covered only by the Parquet test.
  const auto dbf = DbfOf(DbfExpressible(TableOf(c.inputs, c.rows)));
  // The DBF is read back so that the Parquet side is made from exactly the values and types the
  // DBF holds, making any difference come from the two fetch paths, not from the writer.
  const auto decoded = dbf::ReadDbf(dbf);
  ASSERT_TRUE(decoded.has_value());
  // The same DBF bytes are served directly; the source must recognise the format from the payload.
  const auto from_dbf = OnlyBatch(FetchServed(*source, c.request, dbf));
  // Parquet made from the decoded DBF table, so both fetches start from identical data.
  const auto from_parquet = OnlyBatch(FetchServed(*source, c.request, ParquetOf(*decoded)));
  ASSERT_NE(from_dbf, nullptr);
  ASSERT_NE(from_parquet, nullptr);
  // The mapping must keep one output row per decoded DBF row, none dropped or added.
  EXPECT_EQ(from_dbf->num_rows(), (*decoded)->num_rows());
  // With check_metadata true, schema and field metadata must agree too, not just the values.
  EXPECT_TRUE(from_dbf->Equals(*from_parquet, /*check_metadata=*/true))
      << from_dbf->ToString() << "\nfrom Parquet\n" << from_parquet->ToString();
}

// Eleven sources, one case each; the expected rows fix specific rules, e.g. ibge.pnad maps
// PLANO_SAUDE "SIM" and V4001 "1" to true and drops ANOS_ESTUDO 300, sisagua reads "sim" as true,
// "Não" as false and "x" as unset, and bdqueimadas fills row 1's missing id with "FIRE_1" and
// gives its FRP of 10.0 an estimated_pm25_ug_m3 of 4.5.
INSTANTIATE_TEST_SUITE_P(
    Sources, SourceMapping,
    ::testing::Values(
        MappingCase{
            "ibge.censo",
            ForJurisdiction(2010, "SP"),
            {Text("CD_SETOR"), Text("ID_SETOR"), Text("CD_MUN"), Text("CODMUN"), Int("ANO"), Int("V0001"),
             Int("POP_TOT"), Int("V0002"), Int("POP_MASC"), Int("V0003"), Int("POP_FEM"), Int("V0004"),
             Int("DOM_PART"), Real("V0005"), Real("RENDA_MED")},
            R"([{"CD_SETOR": "355030805000001", "CD_MUN": "355030", "ANO": 2010, "V0001": 120, "V0002": 50,
                 "V0003": 70, "V0004": 40, "V0005": 1500.5},
                {"ID_SETOR": "S2", "CODMUN": "3304557", "ANO": 70000, "POP_TOT": 80, "POP_MASC": 30,
                 "POP_FEM": 50, "DOM_PART": 25, "RENDA_MED": 900.25},
                {"CD_MUN": "3550309"}])",
            R"([{"census_sector_id": "355030805000001", "municipality_code": "3550308", "census_year": 2010,
                 "total_population": 120, "male_population": 50, "female_population": 70,
                 "total_private_households": 40, "median_household_income_brl": 1500.5},
                {"census_sector_id": "S2", "municipality_code": "3304557",
                 "total_population": 80, "male_population": 30, "female_population": 50,
                 "total_private_households": 25, "median_household_income_brl": 900.25},
                {"census_sector_id": "SECTOR_2"}])"},
        MappingCase{
            "ibge.pnad",
            YearOnly(2023),
            {Text("UPA"), Text("ID_DOMICILIO"), Int("Ano"), Int("ANO"), Int("Trimestre"), Int("TRIMESTRE"),
             Text("UF"), Real("V1028"), Real("PESO_AMOSTRAL"), Text("V2007"), Text("SEXO_RESP"), Real("VD5008"),
             Real("RENDA_PERCAPITA"), Text("V4001"), Text("PLANO_SAUDE"), Int("VD3005"), Int("ANOS_ESTUDO")},
            R"([{"UPA": "110000016", "Ano": 2023, "Trimestre": 2, "UF": "11", "V1028": 250.5, "V2007": "F",
                 "VD5008": 1200.0, "V4001": "1", "VD3005": 11},
                {"ID_DOMICILIO": "D2", "ANO": 2022, "TRIMESTRE": 4, "PESO_AMOSTRAL": 10.0, "SEXO_RESP": "M",
                 "RENDA_PERCAPITA": 300.5, "PLANO_SAUDE": "SIM", "ANOS_ESTUDO": 300},
                {}])",
            R"([{"survey_id": "110000016", "survey_year": 2023, "survey_quarter": 2, "state_code": "11",
                 "sample_weight": 250.5, "head_of_household_sex": "F", "per_capita_household_income": 1200.0,
                 "has_private_health_insurance": true, "education_level_years": 11},
                {"survey_id": "D2", "survey_year": 2022, "survey_quarter": 4,
                 "sample_weight": 10.0, "head_of_household_sex": "M", "per_capita_household_income": 300.5,
                 "has_private_health_insurance": true},
                {"survey_id": "PNAD_2"}])"},
        MappingCase{
            "mds.cadunico",
            ForJurisdiction(2022, "SP"),
            {Text("CD_FAMILIA"), Text("COD_FAMILIAR_FAM"), Text("CD_IBGE"), Text("CD_MUNICIPIO"), Text("MARC_PBF"),
             Text("MARC_BENEFICIO"), Int("QT_PESSOAS_FAM"), Text("ST_AGUA_CANALIZADA"), Text("ST_REDE_ESGOTO"),
             Text("ST_ENERGIA_ELETRICA")},
            R"([{"CD_FAMILIA": "F1", "CD_IBGE": "355030", "MARC_PBF": "0", "MARC_BENEFICIO": "1",
                 "QT_PESSOAS_FAM": 5, "ST_AGUA_CANALIZADA": "N", "ST_REDE_ESGOTO": "S",
                 "ST_ENERGIA_ELETRICA": "NAO"},
                {"COD_FAMILIAR_FAM": "F2", "CD_MUNICIPIO": "330455", "QT_PESSOAS_FAM": 300},
                {}])",
            R"([{"family_id": "F1", "municipality_code": "3550308", "is_extreme_poverty": false,
                 "receives_income_transfer": true, "number_of_family_members": 5, "has_piped_water": false,
                 "has_sewage_network": true, "has_electricity": false},
                {"family_id": "F2", "municipality_code": "3304557"},
                {"family_id": "FAM_2"}])"},
        MappingCase{
            "environmental.sisagua",
            YearOnly(2023),
            {Text("ID_AMOSTRA"), Text("NU_AMOSTRA"), arrow::field("DT_COLETA", arrow::date32()),
             Text("CO_IBGE_MUNICIPIO"), Text("CO_SISTEMA_ABASTECIMENTO"), Text("TP_PONTO_COLETA"),
             Text("ST_COLIFORMES_TOTAIS"), Text("ST_E_COLI"), Real("VL_CLORO_RESIDUAL"), Real("VL_TURBIDEZ"),
             Real("VL_FLUORETO")},
            R"([{"ID_AMOSTRA": "A1", "DT_COLETA": 19500, "CO_IBGE_MUNICIPIO": "3550308",
                 "CO_SISTEMA_ABASTECIMENTO": "SAA99", "TP_PONTO_COLETA": "RESERVATORIO",
                 "ST_COLIFORMES_TOTAIS": "S", "ST_E_COLI": "sim", "VL_CLORO_RESIDUAL": 0.5, "VL_TURBIDEZ": 1.25,
                 "VL_FLUORETO": 0.75},
                {"NU_AMOSTRA": "N2", "ST_E_COLI": "Não"},
                {"ST_E_COLI": "x"}])",
            R"([{"sample_id": "A1", "collection_date": 19500, "municipality_code": "3550308",
                 "water_supply_system_id": "SAA99", "sampling_point_type": "RESERVATORIO",
                 "total_coliforms_detected": true, "escherichia_coli_detected": true,
                 "free_residual_chlorine_mg_l": 0.5, "turbidity_ntu": 1.25, "fluoride_mg_l": 0.75},
                {"sample_id": "N2", "escherichia_coli_detected": false},
                {"sample_id": "WATER_2"}])"},
        MappingCase{
            "environmental.bdqueimadas",
            YearOnly(2019),
            {Text("ID_FOCO"), Text("SATELITE"), Real("LATITUDE"), Real("LONGITUDE"), Text("ID_MUNICIPIO"),
             Text("BIOMA"), Real("FRP"), Real("PM25")},
            R"([{"ID_FOCO": "F1", "SATELITE": "NOAA-20", "LATITUDE": 10.5, "LONGITUDE": -20.25,
                 "ID_MUNICIPIO": "130120", "BIOMA": "CERRADO", "FRP": 12.0, "PM25": 3.5},
                {"FRP": 10.0},
                {}])",
            R"([{"fire_event_id": "F1", "satellite_sensor": "NOAA-20", "latitude": 10.5, "longitude": -20.25,
                 "h3_index_res8": 614686048443695103, "municipality_code": "1301209", "biome_name": "CERRADO",
                 "fire_radiative_power_mw": 12.0, "estimated_pm25_ug_m3": 3.5},
                {"fire_event_id": "FIRE_1", "fire_radiative_power_mw": 10.0, "estimated_pm25_ug_m3": 4.5},
                {"fire_event_id": "FIRE_2"}])"},
        MappingCase{
            "environmental.inmet",
            YearOnly(2019),
            {Text("CD_ESTACAO"), Real("VL_LATITUDE"), Real("VL_LONGITUDE"), Real("TEM_MED"), Real("TEM_MAX"),
             Real("TEM_MIN"), Real("UMD_MED"), Real("CHUVA"), Real("RAD_GLO")},
            R"([{"CD_ESTACAO": "A701", "VL_LATITUDE": 10.5, "VL_LONGITUDE": -20.25, "TEM_MED": 22.5,
                 "TEM_MAX": 30.0, "TEM_MIN": 15.5, "UMD_MED": 80.0, "CHUVA": 2.5, "RAD_GLO": 1200.0},
                {"CD_ESTACAO": "B1"},
                {}])",
            R"([{"station_or_grid_id": "A701", "latitude": 10.5,
                 "longitude": -20.25, "h3_index_res7": 610182448801644543, "temperature_mean_c": 22.5,
                 "temperature_max_c": 30.0, "temperature_min_c": 15.5, "relative_humidity_percent": 80.0,
                 "precipitation_total_mm": 2.5, "solar_radiation_kj_m2": 1200.0},
                {"station_or_grid_id": "B1"},
                {"station_or_grid_id": "INMET_2"}])"},
        MappingCase{
            "global.copernicus_era5",
            YearOnly(2019),
            {Text("cell_id"), Text("grid_id"), Real("latitude"), Real("lat"), Real("longitude"), Real("lon"),
             Real("t2m_c"), Real("temp_mean"), Real("t2m_max"), Real("t2m_min"), Real("rh"), Real("tp_mm"),
             Real("ssrd")},
            R"([{"cell_id": "G1", "latitude": 10.5, "longitude": -20.25, "t2m_c": 22.5, "t2m_max": 30.0,
                 "t2m_min": 15.5, "rh": 80.0, "tp_mm": 2.5, "ssrd": 1200.0},
                {"grid_id": "G2", "lat": 1.0, "lon": 2.0, "temp_mean": 18.0},
                {}])",
            R"([{"station_or_grid_id": "G1", "latitude": 10.5,
                 "longitude": -20.25, "h3_index_res7": 610182448801644543, "temperature_mean_c": 22.5,
                 "temperature_max_c": 30.0, "temperature_min_c": 15.5, "relative_humidity_percent": 80.0,
                 "precipitation_total_mm": 2.5, "solar_radiation_kj_m2": 1200.0},
                {"station_or_grid_id": "G2", "latitude": 1.0, "longitude": 2.0, "temperature_mean_c": 18.0},
                {"station_or_grid_id": "ERA5_2"}])"},
        MappingCase{
            "global.worldpop",
            YearOnly(2020),
            {Text("cell_id"), Text("pixel_id"), Text("iso3"), Text("country"), Real("latitude"), Real("y"),
             Real("longitude"), Real("x"), Int("year"), Int("ano"), Real("population"), Real("pop"),
             Real("density"), Real("pop_density")},
            R"([{"cell_id": "C1", "iso3": "ARG", "latitude": 10.5, "longitude": -20.25, "year": 2015,
                 "population": 12.5, "density": 3.25},
                {"pixel_id": "P2", "country": "PRY", "y": 1.0, "x": 2.0, "ano": 2010, "pop": 7.0,
                 "pop_density": 1.5},
                {}])",
            R"([{"grid_cell_id": "C1", "country_iso3": "ARG", "h3_index_res8": 614686048443695103,
                 "latitude": 10.5, "longitude": -20.25, "year": 2015, "estimated_population_count": 12.5,
                 "population_density_sq_km": 3.25},
                {"grid_cell_id": "P2", "country_iso3": "PRY", "latitude": 1.0, "longitude": 2.0, "year": 2010, "estimated_population_count": 7.0,
                 "population_density_sq_km": 1.5},
                {"grid_cell_id": "WPOP_2"}])"},
        MappingCase{
            "global.paho_plisa",
            YearOnly(2024),
            {Text("report_id"), Text("id"), Text("disease"), Text("agravo"), Text("country_code"), Text("iso3"),
             Text("subnational_code"), Text("state"), Int("epi_year"), Int("ano"), Int("epi_week"), Int("se"),
             Int("suspected"), Int("casos_suspeitos"), Int("confirmed"), Int("casos_confirmados"), Int("severe"),
             Int("casos_graves"), Int("deaths"), Int("obitos")},
            R"([{"report_id": "R1", "disease": "Zika", "country_code": "ARG", "subnational_code": "AR-B",
                 "epi_year": 2023, "epi_week": 52, "suspected": 10, "confirmed": 5, "severe": 2, "deaths": 1},
                {"id": "R2", "agravo": "Chikungunya", "iso3": "PER", "state": "PE-LIM", "ano": 2019, "se": 300,
                 "casos_suspeitos": 7, "casos_confirmados": 3, "casos_graves": 1, "obitos": 0},
                {}])",
            R"([{"report_id": "R1", "disease_name": "Zika", "country_iso3": "ARG", "subnational_iso": "AR-B",
                 "epidemiological_year": 2023, "epidemiological_week": 52, "suspected_cases": 10,
                 "confirmed_cases": 5, "severe_cases": 2, "deaths": 1},
                {"report_id": "R2", "disease_name": "Chikungunya", "country_iso3": "PER",
                 "subnational_iso": "PE-LIM", "epidemiological_year": 2019,
                 "suspected_cases": 7, "confirmed_cases": 3, "severe_cases": 1, "deaths": 0},
                {"report_id": "PLISA_2"}])"},
        MappingCase{
            "global.ihme_gbd",
            YearOnly(2021),
            {Text("measure_name"), Text("MEASURE"), Text("cause_id"), Text("CAUSE_CODE"), Text("cause_name"),
             Text("CAUSE"), Text("location_id"), Text("COUNTRY"), Text("subnational_id"), Text("STATE"),
             Int("year"), Int("ANO"), Int("age_id"), Int("AGE_GROUP"), Text("sex_id"), Text("SEXO"), Real("val"),
             Real("VALOR"), Real("rate"), Real("TAXA")},
            R"([{"measure_name": "Deaths", "cause_id": "B.2", "cause_name": "Neoplasms", "location_id": "ARG",
                 "subnational_id": "AR-B", "year": 2019, "age_id": 7, "sex_id": "Male", "val": 12.5,
                 "rate": 3.25},
                {"MEASURE": "YLLs", "CAUSE_CODE": "A.1", "CAUSE": "HIV", "COUNTRY": "PER", "STATE": "PE-LIM",
                 "ANO": 2018, "AGE_GROUP": 300, "SEXO": "Female", "VALOR": 1.5, "TAXA": 0.5},
                {}])",
            R"([{"measure_name": "Deaths", "cause_code": "B.2", "cause_name": "Neoplasms", "country_iso3": "ARG",
                 "subnational_code": "AR-B", "year": 2019, "age_group_id": 7, "sex": "Male",
                 "metric_value": 12.5, "metric_rate_per_100k": 3.25},
                {"measure_name": "YLLs", "cause_code": "A.1", "cause_name": "HIV", "country_iso3": "PER",
                 "subnational_code": "PE-LIM", "year": 2018, "sex": "Female",
                 "metric_value": 1.5, "metric_rate_per_100k": 0.5},
                {}])"},
        MappingCase{
            "global.who_gho",
            ForIndicator(2024, "MDG_0000000001"),
            {Text("IndicatorCode"), Text("IndicatorName"), Text("SpatialDim"), Text("Country"), Int("TimeDim"),
             Int("Year"), Text("Dim1"), Text("Sex"), Real("NumericValue"), Real("Value"), Real("Low"),
             Real("High"), Text("SDGTarget")},
            R"j([{"IndicatorCode": "WHOSIS_000015", "IndicatorName": "Life expectancy at age 60 (years)",
                 "SpatialDim": "BRA", "TimeDim": 2019, "Dim1": "SEX_MLE", "NumericValue": 21.5, "Low": 20.5,
                 "High": 22.5, "SDGTarget": "3.4"},
                {"Country": "ARG", "Year": 2018, "Sex": "SEX_FMLE", "Value": 24.25},
                {}])j",
            R"j([{"indicator_code": "WHOSIS_000015", "indicator_name": "Life expectancy at age 60 (years)",
                 "country_iso3": "BRA", "reference_year": 2019, "sex": "SEX_MLE", "numeric_value": 21.5,
                 "low_bound_value": 20.5, "high_bound_value": 22.5, "sdg_target_id": "3.4"},
                {"country_iso3": "ARG", "reference_year": 2018, "sex": "SEX_FMLE", "numeric_value": 24.25},
                {}])j"}),
    [](const ::testing::TestParamInfo<MappingCase>& param) {
      // gtest test names allow only letters, digits and underscores, so "ibge.censo" becomes
      // "ibge_censo"; the ids in the list must stay distinct after this replacement.
      std::string name = param.param.id;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace zelnora::sources
