/*
 * Tests the sixteen survey, environmental and global sources through the source registry. They
 * cover each schema's field order, types and nullability, and check that each source's metadata
 * matches its catalog entry. They also check how each source fills its download location from a
 * FetchRequest, and how the PNAD month maps to a quarter. Fetches run through an in-memory
 * transport that serves one payload at the source's primary location. Sources in kShapeA ignore
 * the payload and return one empty batch. Those in kShapeB decode DBF or Parquet payloads into the
 * source schema, and the ERA5 tests cover batch sizes, row numbering and decoding errors.
 */
#include <arrow/api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "sources/catalog.h"
#include "sources/environmental/bdqueimadas.h"
#include "sources/environmental/inmet.h"
#include "sources/environmental/prodes.h"
#include "sources/environmental/sisagua.h"
#include "sources/global/era5.h"
#include "sources/global/ihme_gbd.h"
#include "sources/global/openaq.h"
#include "sources/global/paho_plisa.h"
#include "sources/global/who_gho.h"
#include "sources/global/worldpop.h"
#include "sources/location.h"
#include "sources/surveys/cadunico.h"
#include "sources/surveys/censo.h"
#include "sources/surveys/munic.h"
#include "sources/surveys/pense.h"
#include "sources/surveys/pnad.h"
#include "sources/surveys/pof.h"
#include "survey_tables.h"

namespace zelnora::sources {
namespace {

using testing::FetchServed;
using testing::OnlyBatch;
using testing::ParquetOf;
using testing::SourceOf;
using testing::TableOf;

// Request fields left out keep FetchRequest's defaults; jurisdiction and month stay unset unless
// given.
FetchRequest Request(std::uint16_t year, std::optional<std::string> jurisdiction = {},
                     std::optional<std::uint8_t> month = {}) {
  FetchRequest request;
  request.year = year;
  request.jurisdiction = std::move(jurisdiction);
  request.month = month;
  return request;
}

// Sources that only record the download. Whatever bytes arrive, their fetch gives one empty batch
// with their schema.
const std::vector<std::string> kShapeA = {"ibge.munic", "ibge.pense", "ibge.pof", "environmental.prodes",
                                          "global.openaq"};
// Sources that decode the payload as DBF or Parquet and map its columns onto their schema.
const std::vector<std::string> kShapeB = {
    "ibge.censo", "ibge.pnad", "mds.cadunico", "environmental.sisagua",
    "environmental.inmet", "environmental.bdqueimadas", "global.who_gho", "global.ihme_gbd",
    "global.copernicus_era5", "global.worldpop", "global.paho_plisa"};

// The five kShapeA ids followed by the eleven kShapeB ids; order does not matter to callers.
std::vector<std::string> AllSixteen() {
  auto ids = kShapeA;
  ids.insert(ids.end(), kShapeB.begin(), kShapeB.end());
  return ids;
}

// One line per field, as Arrow prints a schema.
std::string Lines(const std::vector<std::string>& fields) {
  std::string text;
  // Joins with a newline between fields and none at the end, matching Arrow's Schema::ToString for
  // a schema without metadata. For example, {"a: string", "b: bool"} becomes "a: string\nb: bool".
  for (const auto& field : fields) text += (text.empty() ? "" : "\n") + field;
  return text;
}

// Expected schemas as Arrow prints them, where " not null" marks a non-nullable field.
// Environmental.inmet is listed here and the ERA5 source is tied to it by the next test.
TEST(SurveySources, SchemasListTheirFieldsInOrder) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"ibge.censo",
       {"census_sector_id: string not null", "municipality_code: string", "census_year: uint16",
        "h3_index_res8: uint64", "total_population: uint32", "male_population: uint32",
        "female_population: uint32", "total_private_households: uint32",
        "median_household_income_brl: float"}},
      {"ibge.pnad",
       {"survey_id: string not null", "survey_year: uint16", "survey_quarter: uint8",
        "state_code: string", "sample_weight: double", "head_of_household_sex: string",
        "per_capita_household_income: double", "has_private_health_insurance: bool",
        "education_level_years: uint8"}},
      {"mds.cadunico",
       {"family_id: string not null", "municipality_code: string", "h3_index_res8: uint64",
        "is_extreme_poverty: bool", "receives_income_transfer: bool",
        "number_of_family_members: uint8", "has_piped_water: bool",
        "has_sewage_network: bool", "has_electricity: bool"}},
      {"ibge.munic",
       {"jurisdiction_code: string not null", "survey_year: uint16 not null",
        "has_municipal_health_plan: bool not null", "has_municipal_health_fund: bool not null",
        "has_health_council: bool not null", "emergency_contingency_plan: bool not null",
        "primary_care_teams_count: uint32 not null"}},
      {"ibge.pense",
       {"student_id: string not null", "school_id: string not null", "jurisdiction_code: string not null",
        "survey_year: uint16 not null", "age_years: uint8 not null", "sex: string not null",
        "tobacco_use_past_30d: bool not null", "alcohol_use_past_30d: bool not null",
        "physical_activity_minutes_weekly: uint16 not null", "soda_consumption_daily: bool not null"}},
      {"ibge.pof",
       {"household_id: string not null", "jurisdiction_code: string not null", "reference_year: uint16 not null",
        "total_monthly_income: double not null", "health_expenditure_total: double not null",
        "medication_expenditure: double not null", "health_insurance_expenditure: double not null",
        "catastrophic_expenditure_flag: bool not null"}},
      {"environmental.sisagua",
       {"sample_id: string not null", "collection_date: date32[day]", "municipality_code: string",
        "water_supply_system_id: string", "sampling_point_type: string",
        "total_coliforms_detected: bool", "escherichia_coli_detected: bool",
        "free_residual_chlorine_mg_l: float", "turbidity_ntu: float", "fluoride_mg_l: float"}},
      {"environmental.prodes",
       {"polygon_id: string not null", "jurisdiction_code: string not null", "h3_index_res8: uint64",
        "biome_name: string not null", "year: uint16 not null", "deforested_area_sq_km: double not null",
        "latitude: double not null", "longitude: double not null"}},
      {"environmental.bdqueimadas",
       {"fire_event_id: string not null", "satellite_sensor: string",
        "detection_timestamp_utc: timestamp[s, tz=UTC]", "latitude: double",
        "longitude: double", "h3_index_res8: uint64", "municipality_code: string",
        "biome_name: string", "fire_radiative_power_mw: float", "estimated_pm25_ug_m3: float"}},
      {"environmental.inmet",
       {"station_or_grid_id: string not null", "timestamp_utc: timestamp[s, tz=UTC]",
        "latitude: double", "longitude: double", "h3_index_res7: uint64",
        "temperature_mean_c: float", "temperature_max_c: float", "temperature_min_c: float",
        "relative_humidity_percent: float", "precipitation_total_mm: float", "solar_radiation_kj_m2: float"}},
      {"global.openaq",
       {"measurement_id: string not null", "location_name: string not null", "country_iso3: string not null",
        "h3_index_res8: uint64", "timestamp_utc: timestamp[s, tz=UTC] not null", "pollutant: string not null",
        "value_micrograms_m3: float not null", "latitude: double not null", "longitude: double not null"}},
      {"global.paho_plisa",
       {"report_id: string not null", "disease_name: string", "country_iso3: string",
        "subnational_iso: string", "epidemiological_year: uint16", "epidemiological_week: uint8",
        "suspected_cases: uint32", "confirmed_cases: uint32", "severe_cases: uint32",
        "deaths: uint32"}},
      {"global.worldpop",
       {"grid_cell_id: string not null", "country_iso3: string", "h3_index_res8: uint64",
        "latitude: double", "longitude: double", "year: uint16",
        "estimated_population_count: double", "population_density_sq_km: double"}},
      {"global.ihme_gbd",
       {"measure_name: string", "cause_code: string", "cause_name: string",
        "country_iso3: string", "subnational_code: string", "year: uint16",
        "age_group_id: uint8", "sex: string", "metric_value: double",
        "metric_rate_per_100k: double"}},
      {"global.who_gho",
       {"indicator_code: string", "indicator_name: string", "country_iso3: string",
        "reference_year: uint16", "sex: string", "numeric_value: double",
        "low_bound_value: double", "high_bound_value: double", "sdg_target_id: string"}},
  };
  for (const auto& [id, fields] : expected) {
    const auto schema = SourceOf(id)->schema();
    EXPECT_EQ(schema->ToString(), Lines(fields)) << id;
    // Metadata would also appear in ToString's text, so it is checked to be absent here as well.
    EXPECT_EQ(schema->metadata(), nullptr) << id;
  }
}

TEST(SurveySources, ReanalysisAndStationsShareOneSchema) {
  // Compares with metadata included, so ERA5 and INMET must match exactly.
  EXPECT_TRUE(SourceOf("environmental.inmet")->schema()->Equals(*SourceOf("global.copernicus_era5")->schema(),
                                                                /*check_metadata=*/true));
}

// Compares field pointers, not contents, so a schema cached and reused between calls would fail
// here.
TEST(SurveySources, EachCallBuildsAFreshSchema) {
  const auto source = SourceOf("ibge.censo");
  EXPECT_NE(source->schema()->field(0), source->schema()->field(0));
}

// Each entry is listed by hand, so comparing the sorted ids with AllSixteen catches an entry
// listed twice or one left out.
TEST(SurveySources, MetadataIsTheirCatalogRowAndNoneHasMirrors) {
  const std::vector<const CatalogEntry*> entries = {
      &surveys::kCenso.entry,        &surveys::kPnad.entry,           &surveys::kPof.entry,
      &surveys::kPense.entry,        &surveys::kMunic.entry,          &surveys::kCadUnico.entry,
      &environmental::kInmet.entry,  &environmental::kBdQueimadas.entry, &environmental::kProdes.entry,
      &environmental::kSisagua.entry, &global::kWhoGho.entry,         &global::kIhmeGbd.entry,
      &global::kCopernicusEra5.entry, &global::kWorldPop.entry,       &global::kPahoPlisa.entry,
      &global::kOpenAq.entry};
  std::vector<std::string> ids;
  for (const CatalogEntry* entry : entries) {
    ids.emplace_back(entry->id);
    const auto source = SourceOf(entry->id);
    const SourceMetadata metadata = source->metadata();
    EXPECT_EQ(metadata.id, entry->id);
    EXPECT_EQ(metadata.name, entry->name) << entry->id;
    EXPECT_EQ(metadata.category, entry->category) << entry->id;
    // Every source gives an empty mirror list, even for a request with a year and a jurisdiction.
    EXPECT_TRUE(source->mirror_urls(Request(2024, "SP")).empty()) << entry->id;
  }
  auto sixteen = AllSixteen();
  std::sort(ids.begin(), ids.end());
  std::sort(sixteen.begin(), sixteen.end());
  EXPECT_EQ(ids, sixteen);
}

// catalog::Sources must keep the catalog's order: the ten datasus sources first, then the sixteen
// tested here, for 26 in all. The registry's own id order is not checked, so both lists are sorted
// before comparing.
TEST(SourceRegistry, HoldsEveryCatalogSourceRegisteredInTheCatalogsOrder) {
  std::vector<std::string> catalog_ids = {
      "datasus.sim",   "datasus.sinasc", "datasus.sih",  "datasus.sinan",  "datasus.siasus",
      "datasus.cnes",  "datasus.sipni",  "datasus.sisvan", "datasus.siscan", "datasus.bps",
      "ibge.censo",    "ibge.pnad",      "ibge.pof",     "ibge.pense",     "ibge.munic",
      "mds.cadunico",  "environmental.inmet", "environmental.bdqueimadas", "environmental.prodes",
      "environmental.sisagua", "global.who_gho", "global.ihme_gbd", "global.copernicus_era5",
      "global.worldpop", "global.paho_plisa", "global.openaq"};

  std::vector<std::string> registration_order;
  for (const auto& source : catalog::Sources()) registration_order.emplace_back(source->metadata().id);
  EXPECT_EQ(registration_order, catalog_ids);

  const SourceRegistry registry = SourceRegistry::Build();
  EXPECT_EQ(registry.size(), 26u);
  auto ids = registry.ids();
  std::sort(ids.begin(), ids.end());
  std::sort(catalog_ids.begin(), catalog_ids.end());
  EXPECT_EQ(ids, catalog_ids);
}

struct LocationCase {
  std::string id;
  FetchRequest request;
  std::string url;
};

// The cases show how each template is filled. Censo lowercases the jurisdiction and uses br when
// none is given, and cadunico lowercases non-ASCII letters too. PNAD zero-pads the year in the
// file name but not in the directory, and its month becomes a quarter. Who_gho reads only the
// lowercase indicator filter. Ihme_gbd and worldpop take the jurisdiction as given, otherwise BRA.
// Openaq ignores a jurisdiction, uses a Country coverage, and otherwise uses BRA. Inmet and ERA5
// leave the jurisdiction out.
TEST(SurveySources, LocationsFillTheirTemplates) {
  FetchRequest who_indicator = Request(2024);
  who_indicator.extra_filters = {{"indicator", "NCD_BMI_30A"}, {"Indicator", "ignored"}};
  FetchRequest openaq_country = Request(2024);
  openaq_country.coverage = Country{"ARG"};
  FetchRequest openaq_world = Request(2024);
  openaq_world.coverage = Worldwide{};
  FetchRequest openaq_programme = Request(2024);
  openaq_programme.coverage = ProgrammeArea{"PAHO_AMRO"};
  const std::string pnad =
      "https://ftp.ibge.gov.br/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/"
      "Trimestral/Microdados/";
  const std::vector<LocationCase> cases = {
      {"ibge.censo", Request(2010, "SP"),
       "https://ftp.ibge.gov.br/Censos/Censo_Demografico_2010/Resultados/censo_sp_2010.parquet"},
      {"ibge.censo", Request(2010),
       "https://ftp.ibge.gov.br/Censos/Censo_Demografico_2010/Resultados/censo_br_2010.parquet"},
      {"ibge.pnad", Request(2023), pnad + "2023/PNADC_2023_trimestre_01.parquet"},
      {"ibge.pnad", Request(2023, {}, 11), pnad + "2023/PNADC_2023_trimestre_04.parquet"},
      {"ibge.pnad", Request(2023, {}, 0), pnad + "2023/PNADC_2023_trimestre_01.parquet"},
      {"ibge.pnad", Request(999, {}, 255), pnad + "999/PNADC_0999_trimestre_85.parquet"},
      {"ibge.pof", Request(2018), "https://ftp.ibge.gov.br/Orcamentos_Familiares/POF_2018/Microdados/dados.zip"},
      {"ibge.pense", Request(2019), "https://ftp.ibge.gov.br/pense/pense_2019/microdados/dados.zip"},
      {"ibge.munic", Request(2021), "https://ftp.ibge.gov.br/Perfil_Municipios/MUNIC_2021/Base_de_Dados.zip"},
      {"mds.cadunico", Request(2022, "SP"),
       "https://dados.gov.br/dados/conjuntos-dados/cadunico/cadunico_sp_2022.parquet"},
      {"mds.cadunico", Request(2022, "ÁÇ"),
       "https://dados.gov.br/dados/conjuntos-dados/cadunico/cadunico_áç_2022.parquet"},
      {"environmental.inmet", Request(2023, "SP"), "https://portal.inmet.gov.br/dadoshistoricos/2023.parquet"},
      {"environmental.bdqueimadas", Request(2023),
       "https://queimadas.dgi.inpe.br/queimadas/dados-abertos/download/?ano=2023&pais=Brasil"},
      {"environmental.prodes", Request(2022),
       "http://terrabrasilis.dpi.inpe.br/download/dataset/prodes-legal-amz/yearly/deforestation_2022.parquet"},
      {"environmental.sisagua", Request(2023),
       "https://dados.gov.br/dados/conjuntos-dados/sisagua-vigilancia/2023.parquet"},
      {"global.who_gho", Request(2024),
       "https://ghoapi.azureedge.net/api/WHOSIS_000001?$filter=SpatialDimType eq 'COUNTRY' and TimeDim eq 2024"},
      {"global.who_gho", who_indicator,
       "https://ghoapi.azureedge.net/api/NCD_BMI_30A?$filter=SpatialDimType eq 'COUNTRY' and TimeDim eq 2024"},
      {"global.ihme_gbd", Request(2021), "https://ghdx.healthdata.org/record/ihme-data/gbd-2021-BRA.parquet"},
      {"global.ihme_gbd", Request(2021, "sp"), "https://ghdx.healthdata.org/record/ihme-data/gbd-2021-sp.parquet"},
      {"global.copernicus_era5", Request(2020, "SP"),
       "https://cds.climate.copernicus.eu/api/v2/resources/reanalysis-era5-land-2020.parquet"},
      {"global.worldpop", Request(2020),
       "https://data.worldpop.org/GIS/Population/Global_2000_2020/2020/BRA/BRA_ppp_2020.parquet"},
      {"global.worldpop", Request(2015, "PRY"),
       "https://data.worldpop.org/GIS/Population/Global_2000_2020/2015/PRY/PRY_ppp_2015.parquet"},
      {"global.paho_plisa", Request(2024), "https://opendata.paho.org/plisa/arbovirus/2024/BRA.parquet"},
      {"global.openaq", Request(2024, "SP"), "https://api.openaq.org/v2/measurements?country=BRA&year=2024"},
      {"global.openaq", openaq_country, "https://api.openaq.org/v2/measurements?country=ARG&year=2024"},
      {"global.openaq", openaq_world, "https://api.openaq.org/v2/measurements?country=BRA&year=2024"},
      {"global.openaq", openaq_programme, "https://api.openaq.org/v2/measurements?country=BRA&year=2024"},
  };
  for (const auto& c : cases) {
    const auto url = SourceOf(c.id)->primary_url(c.request);
    // ASSERT stops the case before *url is read when a source gives no location.
    ASSERT_TRUE(url.has_value()) << c.id;
    EXPECT_EQ(*url, c.url) << c.id;
  }
}

// The expected quarters fit (month + 2) / 3 with no upper limit, so 13 gives 5 and 255 gives 85. A
// month of 0 or no month at all gives quarter 1.
TEST(SurveySources, PnadQuarterOfTheMonth) {
  const std::vector<std::pair<std::optional<std::uint8_t>, unsigned>> cases = {
      {std::nullopt, 1}, {0, 1}, {1, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 3}, {9, 3}, {10, 4}, {12, 4}, {13, 5}, {255, 85}};
  for (const auto& [month, quarter] : cases) {
    // The month is printed through int because a uint8_t would stream as a character; -1 marks a
    // request with no month.
    EXPECT_EQ(QuarterOf(Request(2023, {}, month)), quarter) << (month ? int(*month) : -1);
  }
}

// The payloads are a Parquet file, a DBF file, eight bytes that begin with the ZIP local-header
// signature, and nothing at all. Each source must give one empty batch with its schema and record
// exactly one download. That download holds the primary location, the SHA-256 of the bytes served
// and their size.
TEST(SurveySources, DownloadOnlySourcesGiveOneEmptyBatchWhateverTheyReceive) {
  const auto table = TableOf({arrow::field("polygon_id", arrow::utf8())}, R"([{"polygon_id": "P1"}])");
  const std::vector<transport::Payload> payloads = {
      ParquetOf(table), testing::DbfOf(table), transport::Payload{'P', 'K', 3, 4, 20, 0, 0, 0}, transport::Payload{}};
  for (const auto& id : kShapeA) {
    const auto source = SourceOf(id);
    for (const auto& payload : payloads) {
      const auto fetched = FetchServed(*source, Request(2022), payload);
      const auto batch = OnlyBatch(fetched);
      ASSERT_NE(batch, nullptr) << id;
      EXPECT_EQ(batch->num_rows(), 0) << id;
      EXPECT_TRUE(batch->schema()->Equals(*source->schema())) << id;
      // Stops the case before downloads[0] is read when no download was recorded.
      ASSERT_EQ(fetched->downloads.size(), 1u);
      EXPECT_EQ(fetched->downloads[0].location, *source->primary_url(Request(2022)));
      EXPECT_EQ(fetched->downloads[0].sha256, Sha256Hex(std::span<const std::uint8_t>(payload)));
      EXPECT_EQ(fetched->downloads[0].size_bytes, payload.size());
    }
  }
}

// FetchServed makes the transport fail at the primary location, and every source must return that
// same error, with the same kind and message, instead of wrapping it or turning it into an empty
// result.
TEST(SurveySources, TransportFailuresPassUnchanged) {
  for (const auto& id : AllSixteen()) {
    const auto fetched =
        FetchServed(*SourceOf(id), Request(2022), {}, CoreError::Transport("Falha de rede simulada"));
    ASSERT_FALSE(fetched.has_value()) << id;
    EXPECT_EQ(fetched.error().kind(), ErrorKind::kTransport) << id;
    EXPECT_EQ(fetched.error().message(), "Falha de rede simulada") << id;
  }
}

// Payloads that yield no rows: nothing, 20 bytes that the label calls shorter than a DBF header, a
// DBF header with no records, and a Parquet file with zero rows. In each case, a kShapeB source
// must still give exactly one batch, with no rows and its own schema.
TEST(SurveySources, PayloadsWithoutRowsGiveOneEmptyBatchWithTheSourceSchema) {
  const std::vector<dbf::testing::FieldSpec> fields = {{"ANO", 'N', 4}, {"ID", 'C', 10}};
  const auto no_rows = TableOf({arrow::field("ANO", arrow::int64())}, "[]");
  const std::vector<std::pair<std::string, transport::Payload>> payloads = {
      {"empty", {}},
      {"shorter than a DBF header", transport::Payload(20, 0x03)},
      {"DBF header without records", dbf::testing::MakeDbf(fields, {})},
      {"Parquet without rows", ParquetOf(no_rows)},
  };
  for (const auto& id : kShapeB) {
    const auto source = SourceOf(id);
    for (const auto& [label, payload] : payloads) {
      const auto batch = OnlyBatch(FetchServed(*source, Request(2022), payload));
      ASSERT_NE(batch, nullptr) << id << ", " << label;
      EXPECT_EQ(batch->num_rows(), 0) << id << ", " << label;
      EXPECT_TRUE(batch->schema()->Equals(*source->schema())) << id << ", " << label;
    }
  }
}

// Two DBF records of two fields give a dbf_decode step with 2 rows and 2 columns. They also give a
// canonical_mapping step with 2 rows and 9 columns, the nine fields of the ibge.censo schema. Only
// the first download is checked; the steps must be exactly these two, in this order.
TEST(SurveySources, FetchRecordsTheDownloadAndTheDecodingSteps) {
  const std::vector<dbf::testing::FieldSpec> fields = {{"CD_SETOR", 'C', 6}, {"V0001", 'N', 6}};
  const auto dbf = dbf::testing::MakeDbf(
      fields, {dbf::testing::Record({"S1", "10"}, fields), dbf::testing::Record({"S2", "20"}, fields)});
  const auto source = SourceOf("ibge.censo");
  const auto fetched = FetchServed(*source, Request(2010, "SP"), dbf);
  ASSERT_TRUE(fetched.has_value());
  ASSERT_EQ(fetched->downloads.size(), 1u);
  EXPECT_EQ(fetched->downloads[0].location, *source->primary_url(Request(2010, "SP")));
  EXPECT_EQ(fetched->downloads[0].sha256, Sha256Hex(std::span<const std::uint8_t>(dbf)));
  ASSERT_EQ(fetched->steps.size(), 2u);
  EXPECT_EQ(fetched->steps[0].op, "dbf_decode");
  EXPECT_EQ(fetched->steps[0].details, (nlohmann::json{{"rows", 2}, {"columns", 2}}));
  EXPECT_EQ(fetched->steps[1].op, "canonical_mapping");
  EXPECT_EQ(fetched->steps[1].details, (nlohmann::json{{"source_id", "ibge.censo"}, {"rows", 2}, {"columns", 9}}));
}

// A reanalysis file of `rows` grid points without identifier columns.
std::shared_ptr<arrow::RecordBatch> GridPoints(int rows) {
  // Only a latitude column, so the source must make up grid ids itself and has no time column to
  // read.
  arrow::DoubleBuilder latitude;
  for (int i = 0; i < rows; ++i) EXPECT_TRUE(latitude.Append(-30.0 + i * 0.01).ok());
  return arrow::RecordBatch::Make(arrow::schema({arrow::field("latitude", arrow::float64())}), rows,
                                  {latitude.Finish().ValueOrDie()});
}

// Row groups of 2000 rows are written, yet batches are 1024 rows each. So 2500 rows arrive as
// 1024, 1024 and 2500 - 2048 = 452, and batches do not follow the row groups.
TEST(Era5Parquet, LargeFilesArriveInBatchesOfAtMost1024RowsNumberedAcrossTheFile) {
  const auto source = SourceOf("global.copernicus_era5");
  const auto fetched = FetchServed(*source, Request(2019), ParquetOf(GridPoints(2500), 2000));
  ASSERT_TRUE(fetched.has_value()) << fetched.error().Display();
  std::vector<std::int64_t> sizes;
  for (const auto& batch : fetched->batches) {
    sizes.push_back(batch->num_rows());
    EXPECT_TRUE(batch->schema()->Equals(*source->schema()));
    const auto& ids = static_cast<const arrow::StringArray&>(*batch->GetColumnByName("station_or_grid_id"));
    const auto& times = static_cast<const arrow::TimestampArray&>(*batch->GetColumnByName("timestamp_utc"));
    // The file holds no observation time the engine reads: none is made up.
    EXPECT_EQ(times.null_count(), batch->num_rows());
    // Ids are numbered across the whole file: batch k starts at ERA5_(k * 1024), so the three
    // batches start at ERA5_0, ERA5_1024 and ERA5_2048.
    EXPECT_EQ(ids.GetView(0), "ERA5_" + std::to_string(sizes.size() == 1 ? 0 : (sizes.size() - 1) * 1024));
  }
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{1024, 1024, 452}));
  ASSERT_EQ(fetched->steps.size(), 2u);
  EXPECT_EQ(fetched->steps[0].op, "parquet_decode");
  // The decode step counts the file's 2500 rows and its single column, not those of any one batch.
  EXPECT_EQ(fetched->steps[0].details, (nlohmann::json{{"rows", 2500}, {"columns", 1}}));
}

// A Parquet file whose first page header is overwritten: the footer reads,
// the first batch does not.
transport::Payload WithCorruptPages(transport::Payload parquet) {
  // The payload must hold at least 40 bytes; bytes 4 to 39 are set to 0xFF.
  std::fill(parquet.begin() + 4, parquet.begin() + 40, 0xFF);
  return parquet;
}

// For ERA5, an unreadable file is an error rather than an empty result. The five-byte payload
// fails at the header, and the damaged pages fail when a batch is read. Each message starts with
// its own prefix and must carry more text after it.
TEST(Era5Parquet, UnreadableParquetIsADecodingError) {
  const auto source = SourceOf("global.copernicus_era5");
  const std::vector<std::pair<transport::Payload, std::string>> cases = {
      {{'P', 'A', 'R', '1', 0}, "Falha ao ler cabeçalho Parquet ERA5: "},
      {WithCorruptPages(ParquetOf(GridPoints(100))), "Erro na leitura de batch Parquet ERA5: "},
  };
  for (const auto& [payload, prefix] : cases) {
    const auto fetched = FetchServed(*source, Request(2019), payload);
    ASSERT_FALSE(fetched.has_value()) << prefix;
    EXPECT_EQ(fetched.error().kind(), ErrorKind::kDecoding);
    EXPECT_TRUE(fetched.error().message().starts_with(prefix)) << fetched.error().message();
    EXPECT_GT(fetched.error().message().size(), prefix.size());
  }
}

// The same two unreadable files that make ERA5 fail give global.worldpop one empty batch with its
// schema, as if no data had arrived.
TEST(Era5Parquet, OtherSourcesTreatUnreadableParquetAsNoData) {
  const auto source = SourceOf("global.worldpop");
  const std::vector<transport::Payload> unreadable = {{'P', 'A', 'R', '1', 0},
                                                      WithCorruptPages(ParquetOf(GridPoints(100)))};
  for (const auto& payload : unreadable) {
    const auto batch = OnlyBatch(FetchServed(*source, Request(2019), payload));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->num_rows(), 0);
    EXPECT_TRUE(batch->schema()->Equals(*source->schema()));
  }
}

}  // namespace
}  // namespace zelnora::sources
