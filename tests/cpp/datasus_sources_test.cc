/*
 * Tests the DATASUS file sources found in the source registry: how each builds its primary and
 * mirror locations from a request, its canonical Arrow schema, and how a fetch turns served bytes
 * into canonical batches. A fetch asks the in-memory transport for the location, decompresses the
 * DBC bytes, decodes the DBF table and maps its fields to the canonical columns. Along the way it
 * records each download with its SHA-256 digest and each processing step. Payloads are built by
 * MakeDbcTable from field specs and row texts, so each case states the raw layout and the
 * canonical values it must yield. One async runtime is shared by the whole suite, while the
 * registry and transport are new for each test.
 */
#include <arrow/api.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "codecs/dbf/reader.h"
#include "health/ibge.h"
#include "io/async_runtime.h"
#include "base/sha256.h"
#include "sources/datasus/file_source.h"
#include "sources/mapping/column_builder.h"
#include "sources/source_registry.h"
#include "support/arrow_cells.h"
#include "support/dbc_fixture.h"
#include "support/memory_transport.h"

namespace zelnora::sources {
namespace {

using dbf::testing::FieldSpec;
using testing::CellTexts;
using testing::FileNotFoundFailure;
using testing::MakeDbcTable;
using Cells = std::vector<std::string>;

// The DATASUS locations here are only compared as text and used as keys of
// the in-memory test transport: no test of this file opens a connection.
constexpr std::string_view kFtp = "ftp://ftp.datasus.gov.br/dissemin/publicos";

// Field spec helpers: C builds a character field, N a numeric field with optional decimals, and D
// an eight-byte date field.
FieldSpec C(std::string name, std::uint8_t length) { return {std::move(name), 'C', length}; }
FieldSpec N(std::string name, std::uint8_t length, std::uint8_t decimals = 0) {
  return {std::move(name), 'N', length, decimals};
}
FieldSpec D(std::string name) { return {std::move(name), 'D', 8}; }

// Builds a fetch request. The jurisdiction, month and filters are optional, and filters travel as
// string keys and values.
FetchRequest Request(std::string source_id, std::optional<std::string> jurisdiction, std::uint16_t year,
                     std::optional<std::uint8_t> month = std::nullopt,
                     std::map<std::string, std::string> filters = {}) {
  FetchRequest request;
  request.source_id = std::move(source_id);
  request.jurisdiction = std::move(jurisdiction);
  request.year = year;
  request.month = month;
  request.extra_filters = std::move(filters);
  return request;
}

class DatasusSourcesTest : public ::testing::Test {
 protected:
  // The runtime is started once for the suite, and every test blocks on it. Teardown releases it
  // after the last test.
  static void SetUpTestSuite() {
    auto started = AsyncRuntime::Start(1);
    ASSERT_TRUE(started) << started.error().Display();
    runtime_ = std::move(*started);
  }
  static void TearDownTestSuite() { runtime_.reset(); }

  // Reports a failed lookup as a test failure and returns null in that case.
  std::shared_ptr<const DataSource> Source(std::string_view id) const {
    auto found = registry_.Find(id);
    EXPECT_TRUE(found) << found.error().Display();
    return found ? *found : nullptr;
  }

  // Builds the location the fetch tries first. An error is reported as a failure and turned into
  // an empty string.
  std::string PrimaryUrl(const FetchRequest& request) const {
    auto url = Source(request.source_id)->primary_url(request);
    EXPECT_TRUE(url);
    return url ? *url : std::string();
  }

  // Runs the source's asynchronous fetch to completion on the shared runtime, with the test's
  // transport.
  Result<SourceFetch> Fetch(const FetchRequest& request) const {
    return runtime_->BlockOn(Source(request.source_id)->fetch(request, infrastructure_));
  }

  // The one batch of a fetch that must succeed, checked against the
  // source's schema.
  std::shared_ptr<arrow::RecordBatch> FetchBatch(const FetchRequest& request) const {
    const auto fetched = Fetch(request);
    EXPECT_TRUE(fetched) << fetched.error().Display();
    if (!fetched) return nullptr;
    EXPECT_EQ(fetched->batches.size(), 1u);
    const auto& batch = fetched->batches.front();
    const auto schema = Source(request.source_id)->schema();
    // Metadata is included in the comparison, so a fetched batch must carry exactly the schema
    // metadata of its source, which the Schemas test shows to be none.
    EXPECT_TRUE(batch->schema()->Equals(*schema, /*check_metadata=*/true))
        << batch->schema()->ToString() << "\nexpected\n" << schema->ToString();
    EXPECT_TRUE(batch->ValidateFull().ok());
    return batch;
  }

  // Serves the built DBC bytes at the request's primary location, so the fetch succeeds on its
  // first request.
  void Serve(const FetchRequest& request, const std::vector<FieldSpec>& fields,
             const std::vector<std::vector<std::string>>& rows) {
    transport_->Serve(PrimaryUrl(request), MakeDbcTable(fields, rows));
  }

  static std::shared_ptr<AsyncRuntime> runtime_;
  SourceRegistry registry_ = SourceRegistry::Build();
  // Each test gets a new fixture, so the served files and the log of requested locations start
  // empty every time.
  std::shared_ptr<testing::MemoryTransport> transport_ = std::make_shared<testing::MemoryTransport>();
  Infrastructure infrastructure_{transport_};
  // Used to obtain the decompressor's own result for the same bytes, so that tests can compare
  // error messages and decode the real file directly.
  const blast::DbcDecompressor decompressor_ = blast::DbcDecompressor::Make().value();
};

std::shared_ptr<AsyncRuntime> DatasusSourcesTest::runtime_;

// Without a jurisdiction the national BR code is used, and without a month SIH and CNES use month
// 01. Filters pick other file families: disease, sub_system, type and exam_type. The CNES type
// value appears as given in the directory and upper-cased in the file name. Most file names use
// two-digit years, and BPS ignores the jurisdiction.
TEST_F(DatasusSourcesTest, PrimaryLocations) {
  const std::vector<std::pair<FetchRequest, std::string>> cases = {
      {Request("datasus.sim", "SP", 2022), "/SIM/CID10/DORES/DOSP2022.dbc"},
      // The plain-UF names keep the caller's case.
      {Request("datasus.sim", "sp", 2022), "/SIM/CID10/DORES/DOsp2022.dbc"},
      {Request("datasus.sim", std::nullopt, 2022), "/SIM/CID10/DORES/DOBR2022.dbc"},
      {Request("datasus.sinasc", "PI", 2021), "/SINASC/1996_/Dados/DNRES/DNPI2021.dbc"},
      {Request("datasus.sih", "RJ", 2005, 3), "/SIHSUS/200801_/Dados/RDRJ0503.dbc"},
      {Request("datasus.sih", "RJ", 2005), "/SIHSUS/200801_/Dados/RDRJ0501.dbc"},
      {Request("datasus.sih", "SP", 2024, 1), "/SIHSUS/200801_/Dados/RDSP2401.dbc"},
      {Request("datasus.sinan", std::nullopt, 2024), "/SINAN/DADOS/PRELIM/DENGBR24.dbc"},
      {Request("datasus.sinan", "sp", 2019, std::nullopt, {{"disease", "chik"}}), "/SINAN/DADOS/PRELIM/CHIKSP19.dbc"},
      {Request("datasus.siasus", "SP", 2024, 1), "/SIASUS/200801_/Dados/PASP2401.dbc"},
      {Request("datasus.siasus", "mg", 2023, 11, {{"sub_system", "ps"}}), "/SIASUS/200801_/Dados/PSMG2311.dbc"},
      {Request("datasus.cnes", "SP", 2024, 12, {{"type", "lt"}}), "/CNES/200508_/Dados/lt/LTSP2412.dbc"},
      {Request("datasus.cnes", "pi", 2022, 6), "/CNES/200508_/Dados/ST/STPI2206.dbc"},
      // Only the exact key is read.
      {Request("datasus.cnes", "SP", 2024, std::nullopt, {{"Type", "lt"}}), "/CNES/200508_/Dados/ST/STSP2401.dbc"},
      {Request("datasus.sipni", "sp", 2024), "/PNI/DADOS/PNISP24.dbc"},
      {Request("datasus.sisvan", "sp", 2024), "/SISVAN/DADOS/VAN_SP_2024.dbc"},
      {Request("datasus.siscan", std::nullopt, 2024), "/SISCAN/DADOS/MAMBR24.dbc"},
      {Request("datasus.siscan", "rj", 2005, std::nullopt, {{"exam_type", "cito"}}), "/SISCAN/DADOS/CITORJ05.dbc"},
      {Request("datasus.bps", "SP", 2023), "/BPS/DADOS/BPS_2023.dbc"},
      {Request("datasus.bps", std::nullopt, 2023), "/BPS/DADOS/BPS_2023.dbc"},
  };
  for (const auto& [request, path] : cases) EXPECT_EQ(PrimaryUrl(request), std::string(kFtp) + path);
}

// Only SIM and SIH list mirrors: an HTTPS portal and a second FTP host, both with the same path as
// the primary location.
TEST_F(DatasusSourcesTest, OnlySimAndSihHaveMirrors) {
  EXPECT_EQ(Source("datasus.sim")->mirror_urls(Request("datasus.sim", "SP", 2022)),
            (std::vector<std::string>{
                "https://datasus.saude.gov.br/transferencia-download-de-arquivos/dissemin/publicos/SIM/CID10/DORES/"
                "DOSP2022.dbc",
                "ftp://ftp2.datasus.gov.br/dissemin/publicos/SIM/CID10/DORES/DOSP2022.dbc"}));
  EXPECT_EQ(Source("datasus.sih")->mirror_urls(Request("datasus.sih", "RJ", 2005, 3)),
            (std::vector<std::string>{
                "https://datasus.saude.gov.br/transferencia-download-de-arquivos/dissemin/publicos/SIHSUS/200801_/"
                "Dados/RDRJ0503.dbc",
                "ftp://ftp2.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDRJ0503.dbc"}));
  // Every other registered id must return an empty mirror list.
  for (const auto& id : registry_.ids()) {
    if (id == "datasus.sim" || id == "datasus.sih") continue;
    EXPECT_TRUE(Source(id)->mirror_urls(Request(id, "SP", 2022)).empty()) << id;
  }
}

// Arrow's schema text gives each field as name: type, with "not null" marking the non-nullable
// fields. Every schema must also carry no metadata.
TEST_F(DatasusSourcesTest, Schemas) {
  const std::map<std::string, std::string> expected = {
      {"datasus.sim",
       "record_id: string not null\ncountry_iso3: string not null\njurisdiction_code: string\n"
       "h3_index_res8: uint64\nevent_date: date32[day]\nunderlying_cause_icd10: string\n"
       "underlying_cause_icd11: string\nage_years: uint16\nsex: string\nrace_ethnicity: string\n"
       "maternal_death: bool"},
      {"datasus.sinasc",
       "record_id: string not null\ncountry_iso3: string not null\njurisdiction_code: string\n"
       "h3_index_res8: uint64\nbirth_date: date32[day]\nbirth_weight_grams: uint16\n"
       "gestational_weeks: uint8\napgar_1min: uint8\napgar_5min: uint8\nsex: string\nrace_ethnicity: string\n"
       "mother_age_years: uint8\ndelivery_type: string\ncongenital_anomaly: bool"},
      {"datasus.sih",
       "record_id: string not null\nmunicipality_residence: string\nmunicipality_hospital: string\n"
       "admission_date: date32[day]\ndischarge_date: date32[day]\n"
       "length_of_stay_days: uint16\nmain_diagnosis_icd10: string\n"
       "secondary_diagnosis_icd10: string\nprocedure_sigtap: string\ntotal_paid_amount: double\n"
       "icu_days: uint16\ndeath_outcome: bool\nis_csap: bool not null"},
      {"datasus.sinan",
       "notification_id: string not null\ndisease_code: string\nnotification_date: date32[day]\n"
       "symptom_onset_date: date32[day]\npatient_municipality: string\n"
       "notification_municipality: string\nh3_index_res8: uint64\nage_years: uint16\nsex: string\n"
       "diagnostic_criterion: string\ncase_classification: string\nclosure_outcome: string"},
      {"datasus.siasus",
       "record_id: string not null\npatient_municipality: string\nfacility_cnes: string\n"
       "facility_municipality: string\nprocedure_sigtap: string\n"
       "service_date: date32[day]\nmain_diagnosis_icd10: string\nquantity_produced: uint32\n"
       "total_paid_amount: double\npatient_sex: string\npatient_age_years: uint16"},
      {"datasus.cnes",
       "cnes_id: string not null\nfacility_name: string\njurisdiction_code: string\n"
       "h3_index_res8: uint64\nmanagement_type: string\nfacility_type_code: string\n"
       "has_emergency_care: bool\ntotal_surgical_beds: uint16\n"
       "total_clinical_beds: uint16\ntotal_icu_beds_sus: uint16\n"
       "total_icu_beds_non_sus: uint16\ncompetence_year_month: string"},
      {"datasus.sipni",
       "vaccination_event_id: string not null\nvaccine_code: string\nvaccine_name: string\n"
       "dose_order: string\nvaccination_date: date32[day]\npatient_municipality: string\n"
       "vaccination_facility_cnes: string\nlot_number: string\npatient_age_years: uint8\n"
       "patient_sex: string"},
      {"datasus.sisvan",
       "assessment_id: string not null\nassessment_date: date32[day]\n"
       "patient_municipality: string\nh3_index_res8: uint64\nage_months: uint16\n"
       "sex: string not null\nweight_kg: float\nheight_cm: float\nbmi: float\n"
       "who_growth_classification: string"},
      {"datasus.siscan",
       "exam_id: string not null\ncancer_type: string\nexam_date: date32[day]\n"
       "patient_municipality: string\npatient_age_years: uint8\nclinical_indication: string\n"
       "diagnostic_result: string\nbiopsy_recommended: bool"},
      {"datasus.bps",
       "purchase_id: string not null\nprocurement_date: date32[day]\nbuyer_jurisdiction: string\n"
       "active_ingredient: string\natc_code: string\ndosage_form: string\n"
       "quantity_purchased: uint32\nunit_price_brl: double\ntotal_price_brl: double"},
  };
  for (const auto& [id, text] : expected) {
    const auto schema = Source(id)->schema();
    EXPECT_EQ(schema->ToString(), text) << id;
    EXPECT_EQ(schema->metadata(), nullptr) << id;
  }
}

TEST_F(DatasusSourcesTest, RegistryHoldsEveryDatasusSourceUnderItsExactId) {
  // Each listed id must be found and report itself as its metadata id.
  for (const std::string_view id : {"datasus.sim", "datasus.sinasc", "datasus.sih", "datasus.sinan", "datasus.siasus",
                                    "datasus.cnes", "datasus.sipni", "datasus.sisvan", "datasus.siscan",
                                    "datasus.bps"}) {
    const auto source = registry_.Find(id);
    ASSERT_TRUE(source) << id;
    EXPECT_EQ((*source)->metadata().id, id);
  }
  // Lookup is exact: a different case, a missing prefix or a trailing space all fail with the
  // not-found message naming the id.
  for (const std::string_view id : {"datasus.SIM", "sim", "datasus.sim "}) {
    const auto missing = registry_.Find(id);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Display(), fmt::format("Recurso não encontrado: Fonte '{}' não registrada", id));
  }
}

// Deaths, with the layout of the SIM files: dates as ddmmyyyy text, the
// three-byte age code, six-digit municipality codes.
TEST_F(DatasusSourcesTest, Sim) {
  const auto request = Request("datasus.sim", "SP", 2022);
  // Traced rows: a six-digit municipality such as 355030 gains its check digit as 3550308, while
  // 355031X becomes null. Ages come from the three-byte code: 425 gives 25 and 503 gives 103,
  // codes starting with 2 or 3 give 0, and 000, 999 and 612 give null. Dates are read as ddmmyyyy,
  // and 20220115 is also accepted as yyyymmdd. 31022022 is invalid and gives null. Sex codes 1 and
  // M give M, 2 and F give F, and lower-case m, 0 and blank give U.
  Serve(request,
        {C("NUMERODO", 8), C("CODMUNRES", 7), C("DTOBITO", 8), C("CAUSABAS", 4), C("IDADE", 3), C("SEXO", 1),
         C("RACACOR", 1), C("OBITOMATER", 1)},
        {
            {"00000001", "355030", "15012022", "I219", "425", "1", "1", "1"},
            {"00000002", "355031X", "31022022", "", "000", "M", "9", ""},
            {"", "3550308", "", "J189", "999", "2", "5", "2"},
            {"00000004", "", "01121999", "X", "612", "F", "", "1"},
            {"00000005", "330455", "20220115", "A00", "503", "m", "4", "0"},
            {"00000006", "3304557", "01011900", "A01", "215", "0", "3", ""},
            {"00000007", "", "29022024", "", "310", "", "2", ""},
            {"", "", "", "", "", "", "", ""},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "record_id"),
            (Cells{"00000001", "00000002", "SIM_2", "00000004", "00000005", "00000006", "00000007", "SIM_7"}));
  EXPECT_EQ(CellTexts(*batch, "country_iso3"), Cells(8, "BRA"));
  // No jurisdiction is taken from the request: a row with no usable municipality stays null even
  // though the request names SP.
  EXPECT_EQ(CellTexts(*batch, "jurisdiction_code"),
            (Cells{"3550308", "null", "3550308", "null", "3304557", "3304557", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "h3_index_res8"), Cells(8, "null"));
  // Dates outside the requested year, such as 1999 and 1900, are kept as they are.
  EXPECT_EQ(CellTexts(*batch, "event_date"),
            (Cells{"2022-01-15", "null", "null", "1999-12-01", "2022-01-15", "1900-01-01", "2024-02-29", "null"}));
  EXPECT_EQ(CellTexts(*batch, "underlying_cause_icd10"),
            (Cells{"I219", "null", "J189", "X", "A00", "A01", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "underlying_cause_icd11"),
            (Cells{"BA41", "null", "CA40", "null", "null", "null", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "age_years"), (Cells{"25", "null", "null", "null", "103", "0", "0", "null"}));
  EXPECT_EQ(CellTexts(*batch, "sex"), (Cells{"M", "M", "F", "F", "U", "U", "U", "U"}));
  EXPECT_EQ(CellTexts(*batch, "race_ethnicity"),
            (Cells{"Branca", "null", "Indígena", "null", "Parda", "Amarela", "Preta", "null"}));
  EXPECT_EQ(CellTexts(*batch, "maternal_death"),
            (Cells{"true", "null", "false", "true", "false", "null", "null", "null"}));
}

TEST_F(DatasusSourcesTest, SimWithDateFieldsAndWithoutAgeColumn) {
  const auto request = Request("datasus.sim", "AC", 2010);
  // A DBF date field holds yyyymmdd, and a blank date becomes null. Canonical columns whose source
  // fields are missing are null on every row.
  Serve(request, {C("NUMERODO", 8), D("DTOBITO")}, {{"1", "20100304"}, {"2", "        "}});
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "event_date"), (Cells{"2010-03-04", "null"}));
  EXPECT_EQ(CellTexts(*batch, "age_years"), (Cells{"null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "jurisdiction_code"), (Cells{"null", "null"}));
}

TEST_F(DatasusSourcesTest, Sinasc) {
  const auto request = Request("datasus.sinasc", "SP", 2022);
  // In row two, a blank NUMERODN becomes SINASC_1, and APGAR text 1x is not a number, so it gives
  // null, while 08 gives 8. Gestational weeks 99 is kept as a number. Blank sex gives U, delivery
  // code 2 maps to its label and 9 gives null, and anomaly codes 1 and 2 give true and false.
  Serve(request,
        {C("NUMERODN", 8), C("CODMUNRES", 6), C("DTNASC", 8), C("PESO", 4), C("SEMAGESTAC", 2), C("APGAR1", 2),
         C("APGAR5", 2), C("SEXO", 1), C("RACACOR", 1), C("IDADEMAE", 2), C("PARTO", 1), C("IDANOMAL", 1)},
        {
            {"1", "355030", "15012022", "3250", "39", "08", "09", "1", "1", "28", "2", "2"},
            {"", "", "31122021", "", "99", "", "1x", "", "", "", "9", "1"},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "record_id"), (Cells{"1", "SINASC_1"}));
  EXPECT_EQ(CellTexts(*batch, "jurisdiction_code"), (Cells{"3550308", "null"}));
  EXPECT_EQ(CellTexts(*batch, "birth_date"), (Cells{"2022-01-15", "2021-12-31"}));
  EXPECT_EQ(CellTexts(*batch, "birth_weight_grams"), (Cells{"3250", "null"}));
  EXPECT_EQ(CellTexts(*batch, "gestational_weeks"), (Cells{"39", "99"}));
  EXPECT_EQ(CellTexts(*batch, "apgar_1min"), (Cells{"8", "null"}));
  EXPECT_EQ(CellTexts(*batch, "apgar_5min"), (Cells{"9", "null"}));
  EXPECT_EQ(CellTexts(*batch, "sex"), (Cells{"M", "U"}));
  EXPECT_EQ(CellTexts(*batch, "race_ethnicity"), (Cells{"Branca", "null"}));
  EXPECT_EQ(CellTexts(*batch, "mother_age_years"), (Cells{"28", "null"}));
  EXPECT_EQ(CellTexts(*batch, "delivery_type"), (Cells{"Cesáreo", "null"}));
  EXPECT_EQ(CellTexts(*batch, "congenital_anomaly"), (Cells{"false", "true"}));
}

// Admissions, with the layout of the RD files: dates as yyyymmdd text,
// counts, amounts and the death flag as numeric fields.
TEST_F(DatasusSourcesTest, Sih) {
  const auto request = Request("datasus.sih", "SP", 2024, 1);
  // Traced rows: numeric fields come through as numbers, such as 1234.56 and 5 days, and MORTE 1
  // gives true. The impossible date 20240230 gives null. A blank N_AIH becomes AIH_1.
  Serve(request,
        {C("N_AIH", 13), C("MUNIC_RES", 6), C("MUNIC_MOV", 6), C("DT_INTER", 8), C("DT_SAIDA", 8), N("DIAS_PERM", 5),
         C("DIAG_PRINC", 4), C("DIAG_SECUN", 4), C("PROC_REA", 10), N("VAL_TOT", 12, 2), N("UTI_MES_TO", 3),
         N("MORTE", 1)},
        {
            {"3522100012345", "355030", "330455", "20240105", "20240110", "5", "I10", "", "0303060212", "1234.56",
             "0", "0"},
            {"", "", "", "", "20240230", "", "", "J189", "", "", "3", "1"},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "record_id"), (Cells{"3522100012345", "AIH_1"}));
  EXPECT_EQ(CellTexts(*batch, "municipality_residence"), (Cells{"3550308", "null"}));
  EXPECT_EQ(CellTexts(*batch, "municipality_hospital"), (Cells{"3304557", "null"}));
  EXPECT_EQ(CellTexts(*batch, "admission_date"), (Cells{"2024-01-05", "null"}));
  EXPECT_EQ(CellTexts(*batch, "discharge_date"), (Cells{"2024-01-10", "null"}));
  EXPECT_EQ(CellTexts(*batch, "length_of_stay_days"), (Cells{"5", "null"}));
  EXPECT_EQ(CellTexts(*batch, "main_diagnosis_icd10"), (Cells{"I10", "null"}));
  EXPECT_EQ(CellTexts(*batch, "secondary_diagnosis_icd10"), (Cells{"null", "J189"}));
  EXPECT_EQ(CellTexts(*batch, "procedure_sigtap"), (Cells{"0303060212", "null"}));
  EXPECT_EQ(CellTexts(*batch, "total_paid_amount"), (Cells{"1234.56", "null"}));
  EXPECT_EQ(CellTexts(*batch, "icu_days"), (Cells{"0", "3"}));
  EXPECT_EQ(CellTexts(*batch, "death_outcome"), (Cells{"false", "true"}));
  // I10 falls into a CSAP group, yet is_csap stays false: the fetch fills the column without
  // classifying the diagnosis.
  EXPECT_EQ(CellTexts(*batch, "is_csap"), (Cells{"false", "false"}));
}

// Shared by the SINAN tests. The closed-year test fills only the first three fields of its row.
const std::vector<FieldSpec> kSinanFields = {C("NU_NOTIFIC", 7), C("ID_AGRAVO", 4),  D("DT_NOTIFIC"),
                                             D("DT_SIN_PRI"),    C("ID_MN_RESI", 6), C("ID_MUNICIP", 6),
                                             C("NU_IDADE_N", 4), C("CS_SEXO", 1),    C("CRITERIO", 1),
                                             C("CLASSI_FIN", 2), C("EVOLUCAO", 1)};

TEST_F(DatasusSourcesTest, Sinan) {
  const auto request = Request("datasus.sinan", "SP", 2024);
  Serve(request, kSinanFields,
        {
            {"1234567", "A90", "20240110", "20240105", "355030", "330455", "4034", "F", "1", "10", "1"},
            {"", "", "", "", "", "", "3008", "", "", "", ""},
            {"3", "A92", "20241301", "", "3550308", "x", "9999", "I", "2", "5", ""},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "notification_id"), (Cells{"1234567", "SINAN_1", "3"}));
  EXPECT_EQ(CellTexts(*batch, "disease_code"), (Cells{"A90", "null", "A92"}));
  EXPECT_EQ(CellTexts(*batch, "notification_date"), (Cells{"2024-01-10", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "symptom_onset_date"), (Cells{"2024-01-05", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "patient_municipality"), (Cells{"3550308", "null", "3550308"}));
  EXPECT_EQ(CellTexts(*batch, "notification_municipality"), (Cells{"3304557", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "h3_index_res8"), Cells(3, "null"));
  // The coded age: 4034 is 34 years, 3008 eight months.
  EXPECT_EQ(CellTexts(*batch, "age_years"), (Cells{"34", "0", "null"}));
  EXPECT_EQ(CellTexts(*batch, "sex"), (Cells{"F", "U", "I"}));
  EXPECT_EQ(CellTexts(*batch, "diagnostic_criterion"), (Cells{"1", "null", "2"}));
  EXPECT_EQ(CellTexts(*batch, "case_classification"), (Cells{"10", "null", "5"}));
  EXPECT_EQ(CellTexts(*batch, "closure_outcome"), (Cells{"1", "null", "null"}));
}

// The fetch first asks PRELIM and falls back to FINAIS only when PRELIM reports the file as not
// found.
TEST_F(DatasusSourcesTest, SinanClosedYearsComeFromFinais) {
  const auto request = Request("datasus.sinan", std::nullopt, 2019);
  const std::string preliminary = std::string(kFtp) + "/SINAN/DADOS/PRELIM/DENGBR19.dbc";
  const std::string closed = std::string(kFtp) + "/SINAN/DADOS/FINAIS/DENGBR19.dbc";
  ASSERT_EQ(PrimaryUrl(request), preliminary);

  // Not in PRELIM, and not in FINAIS either: the PRELIM failure.
  auto nowhere = Fetch(request);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().Display(), FileNotFoundFailure(preliminary).Display());
  // Both locations are requested in this order, once each.
  EXPECT_EQ(transport_->requested(), (std::vector<std::string>{preliminary, closed}));

  // Another failure of FINAIS is reported as it is.
  transport_->FailWith(closed, CoreError::Transport("conexão perdida"));
  auto broken = Fetch(request);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "conexão perdida");

  const auto bytes = MakeDbcTable(kSinanFields, {{"7", "A90", "20190301"}});
  transport_->Serve(closed, bytes);
  const auto fetched = Fetch(request);
  ASSERT_TRUE(fetched) << fetched.error().Display();
  ASSERT_EQ(fetched->batches.size(), 1u);
  EXPECT_EQ(CellTexts(*fetched->batches[0], "notification_date"), (Cells{"2019-03-01"}));
  ASSERT_EQ(fetched->downloads.size(), 1u);
  // The download record names the FINAIS location where the bytes were found, not the primary
  // location.
  EXPECT_EQ(fetched->downloads[0].location, closed);
  EXPECT_EQ(fetched->downloads[0].sha256, Sha256Hex(bytes));

  // PRELIM failing otherwise ends the fetch without trying FINAIS.
  transport_->FailWith(preliminary, CoreError::Transport("tempo esgotado"));
  const std::size_t asked = transport_->requested().size();
  auto failed = Fetch(request);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "tempo esgotado");
  // Exactly one more request was made: PRELIM alone.
  EXPECT_EQ(transport_->requested().size(), asked + 1);
}

// Shared by both SIASUS tests. The lettered-part test fills only the first field of each row.
const std::vector<FieldSpec> kSiaFields = {C("PA_MUNPCN", 6),  C("PA_CODUNI", 7), C("PA_UFMUN", 6),
                                           C("PA_PROC_ID", 10), C("PA_CMP", 6),    C("PA_CIDPRI", 4),
                                           N("PA_QTDPRO", 11),  N("PA_VALPRO", 20, 2), C("PA_SEXO", 1),
                                           C("PA_IDADE", 3)};

TEST_F(DatasusSourcesTest, Siasus) {
  const auto request = Request("datasus.siasus", "AC", 2024, 1);
  // Every record_id is AMB_ and the row index, since the layout has no identifier field. Row one's
  // age 045 gives 45 and its PA_CMP competence month gives the first day of that month. Row
  // three's quantity x, amount nan and age 1e9 all give null. Blank sex gives null here, not U as
  // in other sources.
  Serve(request, kSiaFields,
        {
            {"355030", "2077485", "120040", "0301010072", "202401", "A09", "2", "20.00", "M", "045"},
            {"", "", "", "", "", "", "", "", "", ""},
            // The publishers' markers of an ignored municipality and of no
            // diagnosis, a month 13, and numbers that are none.
            {"350000", "2077485", "999999", "0301010072", "202413", "0000", "x", "nan", "F", "1e9"},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "record_id"), (Cells{"AMB_0", "AMB_1", "AMB_2"}));
  EXPECT_EQ(CellTexts(*batch, "patient_municipality"), (Cells{"3550308", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "facility_cnes"), (Cells{"2077485", "null", "2077485"}));
  EXPECT_EQ(CellTexts(*batch, "facility_municipality"), (Cells{"1200401", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "procedure_sigtap"), (Cells{"0301010072", "null", "0301010072"}));
  // The competence month yyyymm dates the production.
  EXPECT_EQ(CellTexts(*batch, "service_date"), (Cells{"2024-01-01", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "main_diagnosis_icd10"), (Cells{"A09", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "quantity_produced"), (Cells{"2", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "total_paid_amount"), (Cells{"20", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "patient_sex"), (Cells{"M", "null", "F"}));
  EXPECT_EQ(CellTexts(*batch, "patient_age_years"), (Cells{"45", "null", "null"}));
}

// When the plain file is missing, the fetch tries parts a, b, c and so on in order, and stops at
// the first missing letter.
TEST_F(DatasusSourcesTest, SiasusSplitFilesComeInLetteredParts) {
  const auto request = Request("datasus.siasus", "SP", 2024, 1);
  const std::string base = std::string(kFtp) + "/SIASUS/200801_/Dados/PASP2401";
  const std::string plain = base + ".dbc";
  ASSERT_EQ(PrimaryUrl(request), plain);

  // Neither the plain name nor a first part: the plain name's failure.
  auto nothing = Fetch(request);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().Display(), FileNotFoundFailure(plain).Display());
  // Without a part a, the error reported is the plain name's not-found failure.
  EXPECT_EQ(transport_->requested(), (std::vector<std::string>{plain, base + "a.dbc"}));

  const auto part_a = MakeDbcTable(kSiaFields, {{"355030"}, {"330455"}});
  const auto part_b = MakeDbcTable(kSiaFields, {{"120040"}});
  transport_->Serve(base + "a.dbc", part_a);
  transport_->Serve(base + "b.dbc", part_b);
  // Remembers how many requests came earlier, so that only this fetch's requests are compared
  // below.
  const std::size_t asked = transport_->requested().size();
  const auto fetched = Fetch(request);
  ASSERT_TRUE(fetched) << fetched.error().Display();
  const auto requested = transport_->requested();
  EXPECT_EQ(std::vector<std::string>(requested.begin() + static_cast<std::ptrdiff_t>(asked), requested.end()),
            (std::vector<std::string>{plain, base + "a.dbc", base + "b.dbc", base + "c.dbc"}));
  ASSERT_EQ(fetched->batches.size(), 2u);
  EXPECT_EQ(CellTexts(*fetched->batches[0], "patient_municipality"), (Cells{"3550308", "3304557"}));
  EXPECT_EQ(CellTexts(*fetched->batches[1], "patient_municipality"), (Cells{"1200401"}));
  // Placeholder identifiers number the rows of the whole fetch, not of each part.
  EXPECT_EQ(CellTexts(*fetched->batches[0], "record_id"), (Cells{"AMB_0", "AMB_1"}));
  EXPECT_EQ(CellTexts(*fetched->batches[1], "record_id"), (Cells{"AMB_2"}));
  ASSERT_EQ(fetched->downloads.size(), 2u);
  EXPECT_EQ(fetched->downloads[0].location, base + "a.dbc");
  EXPECT_EQ(fetched->downloads[0].sha256, Sha256Hex(part_a));
  EXPECT_EQ(fetched->downloads[1].location, base + "b.dbc");
  EXPECT_EQ(fetched->downloads[1].sha256, Sha256Hex(part_b));
  std::vector<std::string> operations;
  for (const auto& step : fetched->steps) operations.push_back(step.op);
  // Each part passes through all three steps before the next part is downloaded.
  EXPECT_EQ(operations, (std::vector<std::string>{"dbc_decompress", "dbf_decode", "canonical_mapping",
                                                  "dbc_decompress", "dbf_decode", "canonical_mapping"}));

  // A part failing otherwise ends the fetch with its failure.
  transport_->FailWith(base + "b.dbc", CoreError::Transport("conexão perdida"));
  const auto broken = Fetch(request);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "conexão perdida");
}

TEST_F(DatasusSourcesTest, Cnes) {
  const auto request = Request("datasus.cnes", "SP", 2024, 6);
  // Traced rows: facility_name takes NOMEFANT and falls back to RAZAOSOC, as in row two. Emergency
  // care is true for ATENDURG S, and for row three's unreadable X with URGEMERG 1. It is false for
  // ATENDURG N, and for row four's non-ASCII ATENDURG text with URGEMERG blank. Row five, all
  // blank, gives null. Management code D is kept. A blank CNES becomes CNES_1, and no bed fields
  // means null bed counts.
  Serve(request,
        {C("CNES", 7), C("NOMEFANT", 20), C("RAZAOSOC", 20), C("CODUFMUN", 6), C("TPGESTAO", 1), C("TP_UNID", 2),
         C("ATENDURG", 3), C("URGEMERG", 1), C("COMPETEN", 6)},
        {
            {"2077485", "HOSPITAL A", "RAZAO A", "355030", "M", "05", "S", "0", "202406"},
            {"", "", "RAZAO B", "", "", "", "N", "1", ""},
            {"1", "", "", "330455", "E", "36", "X", "1", "202406"},
            {"2", "", "", "", "D", "", "N\xC3O", "", ""},
            {"3", "", "", "", "", "", "", "", ""},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "cnes_id"), (Cells{"2077485", "CNES_1", "1", "2", "3"}));
  EXPECT_EQ(CellTexts(*batch, "facility_name"), (Cells{"HOSPITAL A", "RAZAO B", "null", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "jurisdiction_code"), (Cells{"3550308", "null", "3304557", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "management_type"), (Cells{"M", "null", "E", "D", "null"}));
  EXPECT_EQ(CellTexts(*batch, "facility_type_code"), (Cells{"05", "null", "36", "null", "null"}));
  // URGEMERG answers where the two named columns do not.
  EXPECT_EQ(CellTexts(*batch, "has_emergency_care"), (Cells{"true", "false", "true", "false", "null"}));
  EXPECT_EQ(CellTexts(*batch, "total_surgical_beds"), Cells(5, "null"));
  EXPECT_EQ(CellTexts(*batch, "competence_year_month"), (Cells{"202406", "null", "202406", "null", "null"}));
}

TEST_F(DatasusSourcesTest, Sipni) {
  const auto request = Request("datasus.sipni", "SP", 2024);
  // Identifiers are always VAC_ and the row index. Age 300 does not fit the uint8 column, so it
  // gives null, while 7 gives 7. Blank sex gives U.
  Serve(request,
        {C("IMUNO", 3), C("NOME_VAC", 20), C("TP_DOSE", 2), C("DATA_APLIC", 8), C("CODMUNRES", 6), C("CNES_ESTAB", 7),
         C("LOTE", 10), C("IDADE", 3), C("SEXO", 1)},
        {
            {"086", "COVID-19", "D2", "15012024", "355030", "2077485", "AB123", "300", "F"},
            {"", "", "", "", "", "", "", "7", ""},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "vaccination_event_id"), (Cells{"VAC_0", "VAC_1"}));
  EXPECT_EQ(CellTexts(*batch, "vaccine_code"), (Cells{"086", "null"}));
  EXPECT_EQ(CellTexts(*batch, "vaccine_name"), (Cells{"COVID-19", "null"}));
  EXPECT_EQ(CellTexts(*batch, "dose_order"), (Cells{"D2", "null"}));
  EXPECT_EQ(CellTexts(*batch, "vaccination_date"), (Cells{"2024-01-15", "null"}));
  EXPECT_EQ(CellTexts(*batch, "patient_municipality"), (Cells{"3550308", "null"}));
  EXPECT_EQ(CellTexts(*batch, "vaccination_facility_cnes"), (Cells{"2077485", "null"}));
  EXPECT_EQ(CellTexts(*batch, "lot_number"), (Cells{"AB123", "null"}));
  EXPECT_EQ(CellTexts(*batch, "patient_age_years"), (Cells{"null", "7"}));
  EXPECT_EQ(CellTexts(*batch, "patient_sex"), (Cells{"F", "U"}));
}

TEST_F(DatasusSourcesTest, Sisvan) {
  const auto request = Request("datasus.sisvan", "SP", 2024);
  // Weight 70 and height 175 are numeric fields. A blank NU_IMC is computed from them. A height of
  // 0 leaves the BMI null rather than dividing by zero, and an explicit NU_IMC of 30 is used as it
  // is.
  Serve(request,
        {C("DT_ACOMP", 8), C("CODMUNRES", 6), C("SG_SEXO", 1), N("NU_PESO", 6, 2), N("NU_ALTURA", 6, 1),
         N("NU_IMC", 6, 2)},
        {
            {"20240115", "355030", "F", "70.00", "175.0", ""},
            {"", "", "", "70.00", "0", ""},
            {"", "", "M", "", "", "30.00"},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "assessment_id"), (Cells{"NUTRI_0", "NUTRI_1", "NUTRI_2"}));
  EXPECT_EQ(CellTexts(*batch, "assessment_date"), (Cells{"2024-01-15", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "patient_municipality"), (Cells{"3550308", "null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "age_months"), Cells(3, "null"));
  EXPECT_EQ(CellTexts(*batch, "sex"), (Cells{"F", "U", "M"}));
  EXPECT_EQ(CellTexts(*batch, "weight_kg"), (Cells{"70", "70", "null"}));
  EXPECT_EQ(CellTexts(*batch, "height_cm"), (Cells{"175", "0", "null"}));
  const auto& bmi = static_cast<const arrow::FloatArray&>(*batch->GetColumnByName("bmi"));
  // The expected BMI is the same float expression: 70 kg over 1.75 m squared, with height taken
  // from 175 cm.
  EXPECT_EQ(bmi.Value(0), 70.0F / (1.75F * 1.75F));
  EXPECT_TRUE(bmi.IsNull(1));
  EXPECT_EQ(bmi.Value(2), 30.0F);
  EXPECT_EQ(CellTexts(*batch, "who_growth_classification"), Cells(3, "null"));
}

TEST_F(DatasusSourcesTest, Siscan) {
  const auto request = Request("datasus.siscan", "SP", 2024);
  // The exam id is CO_EXAME, else NU_PEDIDO, else EXAM_ and the row index. The exam date is
  // DT_EXAME as yyyymmdd, else DT_COLETA as ddmmyyyy. TP_EXAME CITOPATOLOGICO gives CERVICAL,
  // lower-case cito gives BREAST, and blank gives null.
  Serve(request,
        {C("CO_EXAME", 10), C("NU_PEDIDO", 10), C("TP_EXAME", 15), C("DT_EXAME", 8), C("DT_COLETA", 8),
         C("CODMUNRES", 6), C("NU_IDADE", 3)},
        {
            {"E1", "", "CITOPATOLOGICO", "20240110", "", "355030", "45"},
            {"", "P2", "cito", "", "10012024", "", ""},
            {"", "", "", "", "", "", "300"},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "exam_id"), (Cells{"E1", "P2", "EXAM_2"}));
  EXPECT_EQ(CellTexts(*batch, "cancer_type"), (Cells{"CERVICAL", "BREAST", "null"}));
  EXPECT_EQ(CellTexts(*batch, "exam_date"), (Cells{"2024-01-10", "2024-01-10", "null"}));
  EXPECT_EQ(CellTexts(*batch, "patient_municipality"), (Cells{"3550308", "null", "null"}));
  // 300 is beyond the column's 8 bits: no age the record can be trusted for.
  EXPECT_EQ(CellTexts(*batch, "patient_age_years"), (Cells{"45", "null", "null"}));
  // The names of the result and indication columns are longer than a DBF
  // field name can be: a .dbc file never holds them.
  EXPECT_EQ(CellTexts(*batch, "clinical_indication"), Cells(3, "null"));
  EXPECT_EQ(CellTexts(*batch, "diagnostic_result"), Cells(3, "null"));
  EXPECT_EQ(CellTexts(*batch, "biopsy_recommended"), Cells(3, "null"));
}

TEST_F(DatasusSourcesTest, Bps) {
  const auto request = Request("datasus.bps", std::nullopt, 2023);
  // The purchase id is NU_COMPRA, else ID_ITEM. With no jurisdiction in the request and no buyer
  // field, buyer_jurisdiction is null. Amounts lose trailing zeros in the text form, so 100.50
  // reads as 100.5.
  Serve(request,
        {C("NU_COMPRA", 10), C("ID_ITEM", 10), C("DT_COMPRA", 8), C("CO_ATC", 7), N("VL_UNITARIO", 12, 4),
         N("VL_TOTAL", 14, 2)},
        {
            {"C1", "", "20230301", "N02BE01", "0.1234", "100.50"},
            {"", "I2", "", "", "", ""},
        });
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(CellTexts(*batch, "purchase_id"), (Cells{"C1", "I2"}));
  EXPECT_EQ(CellTexts(*batch, "procurement_date"), (Cells{"2023-03-01", "null"}));
  EXPECT_EQ(CellTexts(*batch, "buyer_jurisdiction"), (Cells{"null", "null"}));
  EXPECT_EQ(CellTexts(*batch, "active_ingredient"), Cells(2, "null"));
  EXPECT_EQ(CellTexts(*batch, "atc_code"), (Cells{"N02BE01", "null"}));
  EXPECT_EQ(CellTexts(*batch, "dosage_form"), Cells(2, "null"));
  EXPECT_EQ(CellTexts(*batch, "quantity_purchased"), Cells(2, "null"));
  EXPECT_EQ(CellTexts(*batch, "unit_price_brl"), (Cells{"0.1234", "null"}));
  EXPECT_EQ(CellTexts(*batch, "total_price_brl"), (Cells{"100.5", "null"}));
}

TEST_F(DatasusSourcesTest, FetchRecordsItsDownloadAndDecodingSteps) {
  const auto request = Request("datasus.sim", "RJ", 2020);
  const auto bytes = MakeDbcTable({C("NUMERODO", 8), C("CAUSABAS", 4)}, {{"1", "I219"}, {"2", "J189"}});
  const std::string url = PrimaryUrl(request);
  transport_->Serve(url, bytes);
  // The download time must fall between these two readings of the system clock.
  const auto before = std::chrono::system_clock::now();
  const auto fetched = Fetch(request);
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(fetched) << fetched.error().Display();
  EXPECT_EQ(transport_->requested(), (std::vector<std::string>{url}));

  ASSERT_EQ(fetched->downloads.size(), 1u);
  const DownloadedFile& download = fetched->downloads[0];
  EXPECT_EQ(download.location, url);
  EXPECT_EQ(download.sha256, Sha256Hex(bytes));
  EXPECT_EQ(download.size_bytes, bytes.size());
  EXPECT_LE(before, download.completed_at);
  EXPECT_LE(download.completed_at, after);

  // Decompressed DBF size: a 32-byte header, 32 bytes for each of the 2 field descriptors, one
  // terminator byte, and for each of the 2 records a deletion flag plus the 8 and 4 byte fields.
  // That is 32 + 64 + 1 + 26 = 123.
  const std::size_t dbf_size = 32 + 2 * 32 + 1 + 2 * (1 + 8 + 4);
  ASSERT_EQ(fetched->steps.size(), 3u);
  EXPECT_EQ(fetched->steps[0].op, "dbc_decompress");
  EXPECT_EQ(fetched->steps[0].details, nlohmann::json({{"input_bytes", bytes.size()}, {"output_bytes", dbf_size}}));
  EXPECT_EQ(fetched->steps[1].op, "dbf_decode");
  EXPECT_EQ(fetched->steps[1].details, nlohmann::json({{"rows", 2}, {"columns", 2}}));
  EXPECT_EQ(fetched->steps[2].op, "canonical_mapping");
  EXPECT_EQ(fetched->steps[2].details,
            nlohmann::json({{"source_id", "datasus.sim"}, {"rows", 2}, {"columns", 11}}));

  // The mirror path maps a payload exactly as the fetch does.
  const auto decoded = Source("datasus.sim")->decode_payload(bytes, request, infrastructure_);
  ASSERT_TRUE(decoded) << decoded.error().Display();
  ASSERT_EQ(decoded->batches.size(), 1u);
  EXPECT_TRUE(decoded->batches[0]->Equals(*fetched->batches[0]));
  ASSERT_EQ(decoded->steps.size(), 3u);
  EXPECT_EQ(decoded->steps[2].details, fetched->steps[2].details);
}

TEST_F(DatasusSourcesTest, FailuresOfEachStagePassUnchanged) {
  const auto request = Request("datasus.cnes", "SP", 2024);
  const std::string url = PrimaryUrl(request);

  // No file is served, so the not-found failure for the primary location comes back as it is.
  auto missing = Fetch(request);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Display(), FileNotFoundFailure(url).Display());

  transport_->FailWith(url, CoreError::Transport("Servidor indisponível"));
  auto unreachable = Fetch(request);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().Display(), CoreError::Transport("Servidor indisponível").Display());

  const std::vector<std::uint8_t> not_dbc = {'x', 'y'};
  transport_->Serve(url, not_dbc);
  auto undecodable = Fetch(request);
  ASSERT_FALSE(undecodable);
  // The fetch's decompression error must be exactly the error the decompressor gives for the same
  // two bytes, and decode_payload returns it too.
  const auto direct = decompressor_.Decompress(not_dbc);
  ASSERT_FALSE(direct);
  EXPECT_EQ(undecodable.error().kind(), ErrorKind::kDecompression);
  EXPECT_EQ(undecodable.error().Display(), direct.error().Display());
  const auto decoded = Source("datasus.cnes")->decode_payload(not_dbc, request, infrastructure_);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().Display(), direct.error().Display());
}

// Assembly fails only when a built column disagrees with the schema; the
// source's own failure is shown by assembling its schema with one column
// of the wrong type.
TEST_F(DatasusSourcesTest, AssemblyMessages) {
  const std::map<std::string, std::pair<ErrorKind, std::string>> expected = {
      {"datasus.sim", {ErrorKind::kDecoding, "Falha ao gerar RecordBatch canônico de mortalidade: "}},
      {"datasus.sinasc", {ErrorKind::kDecoding, "Falha ao gerar RecordBatch canônico de nascidos vivos: "}},
      {"datasus.sih", {ErrorKind::kDecoding, "Falha ao gerar RecordBatch canônico de morbidade hospitalar: "}},
      {"datasus.sinan", {ErrorKind::kTransform, ""}},
      {"datasus.siasus", {ErrorKind::kTransform, ""}},
      {"datasus.cnes", {ErrorKind::kTransform, ""}},
      {"datasus.sipni", {ErrorKind::kTransform, ""}},
      {"datasus.sisvan", {ErrorKind::kTransform, ""}},
      {"datasus.siscan", {ErrorKind::kTransform, ""}},
      {"datasus.bps", {ErrorKind::kTransform, ""}},
  };
  // A one-row table whose only field is X, which none of the mapping rules name, so every built
  // column is the rule's default.
  const DecodedTable one_row(testing::BatchFromJson({{"X", arrow::utf8(), R"(["x"])"}}));
  for (const auto& [id, failure] : expected) {
    SCOPED_TRACE(id);
    const auto& source = dynamic_cast<const datasus::FileSource&>(*Source(id));
    const auto& mapping = source.table().canonical;
    std::vector<std::shared_ptr<arrow::Array>> columns;
    // Builds each canonical column for the one row. The dereference takes a successful build for
    // granted.
    for (const auto& column : mapping.columns) columns.push_back(*BuildColumn(column.rule, one_row));
    // The schema's first field is a string, so this uint64 column is the single mismatch.
    columns.front() = testing::ArrayFromJson(arrow::uint64(), "[1]");

    const auto assembled = AssembleBatch(source.schema(), 1, columns, mapping.failure_subject);
    ASSERT_FALSE(assembled);
    EXPECT_EQ(assembled.error().kind(), failure.first);
    // The three record sources with a failure subject report a decoding error with their
    // Portuguese prefix, while the others report a transform error with Arrow's message alone.
    EXPECT_EQ(assembled.error().message(), failure.second + "Column 0 type not match schema: uint64 vs string");
  }
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A real CNES establishments file (group ST, Piauí, June 2022), checked
// column by column against its own DBF table.
TEST_F(DatasusSourcesTest, RealCnesFile) {
  const auto path = std::filesystem::path(ZELNORA_SHARED_DATA_DIR) / "STPI2206.dbc";
  // The file is optional in the shared data directory, and the test is skipped without it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
  const auto bytes = ReadFile(path);
  const auto request = Request("datasus.cnes", "PI", 2022, 6, {{"type", "ST"}});
  transport_->Serve(PrimaryUrl(request), bytes);
  const auto batch = FetchBatch(request);
  ASSERT_NE(batch, nullptr);
  // The row count this file holds, which also sizes the all-null checks below.
  ASSERT_EQ(batch->num_rows(), 4068);

  const auto dbf = decompressor_.Decompress(bytes);
  ASSERT_TRUE(dbf);
  const auto raw = dbf::ReadDbf(*dbf);
  ASSERT_TRUE(raw);
  const DecodedTable table(*raw);
  const auto& cnes = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("cnes_id"));
  const auto& municipality = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("jurisdiction_code"));
  const auto& competence = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("competence_year_month"));
  const auto& management = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("management_type"));
  const auto& unit_type = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("facility_type_code"));
  for (std::int64_t row = 0; row < batch->num_rows(); ++row) {
    SCOPED_TRACE(row);
    // Each canonical value must equal the text of its DBF field in the same row.
    ASSERT_EQ(cnes.GetView(row), TextValue(table.column("CNES"), row).value());
    const auto raw_code = TextValue(table.column("CODUFMUN"), row).value();
    ASSERT_EQ(raw_code.size(), 6u);
    const std::string_view code = municipality.GetView(row);
    ASSERT_EQ(code.size(), 7u);
    ASSERT_EQ(code.substr(0, 6), raw_code);
    // The seventh digit of the canonical code must be the IBGE check digit computed from the
    // six-digit DBF code.
    ASSERT_EQ(code[6] - '0', ibge::CalculateCheckDigit(raw_code).value());
    ASSERT_EQ(competence.GetView(row), TextValue(table.column("COMPETEN"), row).value());
    ASSERT_EQ(management.GetView(row), TextValue(table.column("TPGESTAO"), row).value());
    ASSERT_EQ(unit_type.GetView(row), TextValue(table.column("TP_UNID"), row).value());
  }
  EXPECT_EQ(competence.GetView(0), "202206");
  // The columns this layout lacks are null, and emergency care is what
  // URGEMERG says.
  EXPECT_EQ(CellTexts(*batch, "facility_name"), Cells(4068, "null"));
  EXPECT_EQ(CellTexts(*batch, "h3_index_res8"), Cells(4068, "null"));
  for (const char* beds :
       {"total_surgical_beds", "total_clinical_beds", "total_icu_beds_sus", "total_icu_beds_non_sus"}) {
    EXPECT_EQ(CellTexts(*batch, beds), Cells(4068, "null")) << beds;
  }
  Cells emergency;
  for (std::int64_t row = 0; row < batch->num_rows(); ++row) {
    const auto code = TextValue(table.column("URGEMERG"), row).value();
    // In this file URGEMERG holds only 0 or 1, so the expected flags follow from it directly.
    ASSERT_TRUE(code == "0" || code == "1") << code;
    emergency.push_back(code == "1" ? "true" : "false");
  }
  EXPECT_EQ(CellTexts(*batch, "has_emergency_care"), emergency);
  // 361 establishments in this file report emergency care.
  EXPECT_EQ(std::count(emergency.begin(), emergency.end(), "true"), 361);
}

}  // namespace
}  // namespace zelnora::sources
