/*
 * Tests the CSAP evaluation of Arrow record batches of hospital admissions. ResolveDiagnosisColumn
 * chooses the diagnosis column, and EvaluateCsap uses it to count admissions, sum costs and
 * avoidable days, and derive a proportion and an optional rate per 10,000 people.
 * AvoidableCostPercentage works on those sums, and EnrichWithCsap appends or replaces three
 * per-row classification columns. Test batches are built from JSON text through MakeBatch, so each
 * case states its column names, Arrow types and values directly.
 */
#include "engine/csap_admissions.h"

#include <arrow/api.h>
#include <arrow/json/from_string.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zelnora::csap {
namespace {

// The schema-mismatch text that ResolveDiagnosisColumn, EvaluateCsap and EnrichWithCsap all return
// when no accepted diagnosis column is found.
constexpr const char* kNoDiagnosisMessage =
    "Incompatibilidade de esquema de dados: Nenhuma coluna de diagnóstico principal encontrada (esperado "
    "'primary_diagnosis', 'main_diagnosis_icd10' ou 'DIAG_PRINC')";

// A column to build: its name, its Arrow type and its values as a JSON array text.
struct Column {
  std::string name;
  std::shared_ptr<arrow::DataType> type;
  std::string json;
};

// ValueOrDie stops the test binary on JSON that does not match the type. The metadata, when given,
// goes onto the schema so that enrichment can be checked for dropping it.
std::shared_ptr<arrow::RecordBatch> MakeBatch(const std::vector<Column>& columns,
                                              std::shared_ptr<const arrow::KeyValueMetadata> metadata = nullptr) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (const Column& column : columns) {
    fields.push_back(arrow::field(column.name, column.type));
    arrays.push_back(arrow::json::ArrayFromJSONString(column.type, column.json).ValueOrDie());
  }
  // The row count comes from the first column, and a batch with no columns has zero rows. The
  // columns are assumed to share one length.
  const std::int64_t rows = arrays.empty() ? 0 : arrays.front()->length();
  return arrow::RecordBatch::Make(arrow::schema(fields, std::move(metadata)), rows, arrays);
}

// Diagnoses J45 (group 7), I10 (group 9) and S72 (none).
const Column kDiagnoses = {"main_diagnosis_icd10", arrow::utf8(), R"(["J45", "I10", "S72"])"};

// The expectation records a failed evaluation, and the default metrics returned in that case let
// the test keep running and report its other mismatches.
CsapMetrics Evaluate(const arrow::RecordBatch& batch, std::optional<std::uint64_t> population = std::nullopt) {
  Result<CsapMetrics> metrics = EvaluateCsap(batch, population);
  EXPECT_TRUE(metrics.has_value()) << metrics.error().Display();
  return metrics.value_or(CsapMetrics{});
}

// The counts and sums of a metrics result, compared together.
struct Figures {
  std::uint64_t total_admissions;
  std::uint64_t csap_admissions;
  double total_cost;
  double avoidable_cost;
  std::uint64_t avoidable_days;
};

void ExpectFigures(const CsapMetrics& metrics, const Figures& expected) {
  EXPECT_EQ(metrics.total_admissions, expected.total_admissions);
  EXPECT_EQ(metrics.csap_admissions, expected.csap_admissions);
  EXPECT_EQ(metrics.total_cost, expected.total_cost);
  EXPECT_EQ(metrics.avoidable_cost, expected.avoidable_cost);
  EXPECT_EQ(metrics.avoidable_days, expected.avoidable_days);
}

// Cases are ordered to show the candidate order: primary_diagnosis before main_diagnosis_icd10,
// then lower-case diag_princ before DIAG_PRINC. Only utf8 columns count. An int64 or large_utf8
// column under a candidate name is passed over, and names must match exactly, so
// Main_Diagnosis_ICD10 is ignored.
TEST(CsapDiagnosisColumnTest, TakesTheFirstTextCandidate) {
  const struct {
    std::vector<Column> columns;
    const char* chosen;  // first value of the column expected, nullptr for the error
  } cases[] = {
      {{{"main_diagnosis_icd10", arrow::utf8(), R"(["main"])"}}, "main"},
      {{{"main_diagnosis_icd10", arrow::utf8(), R"(["main"])"}, {"primary_diagnosis", arrow::utf8(), R"(["primary"])"}},
       "primary"},
      {{{"primary_diagnosis", arrow::int64(), "[1]"}, {"main_diagnosis_icd10", arrow::utf8(), R"(["main"])"}}, "main"},
      {{{"DIAG_PRINC", arrow::utf8(), R"(["upper"])"}, {"diag_princ", arrow::utf8(), R"(["lower"])"}}, "lower"},
      {{{"DIAG_PRINC", arrow::utf8(), R"(["upper"])"}}, "upper"},
      {{{"primary_diagnosis", arrow::large_utf8(), R"(["large"])"}, {"DIAG_PRINC", arrow::utf8(), R"(["upper"])"}},
       "upper"},
      {{{"primary_diagnosis", arrow::int64(), "[1]"}}, nullptr},
      {{{"primary_diagnosis", arrow::large_utf8(), R"(["large"])"}}, nullptr},
      {{{"Main_Diagnosis_ICD10", arrow::utf8(), R"(["case"])"}, {"cid", arrow::utf8(), R"(["J45"])"}}, nullptr},
  };
  for (const auto& test_case : cases) {
    const auto batch = MakeBatch(test_case.columns);
    const auto column = ResolveDiagnosisColumn(*batch);
    if (test_case.chosen == nullptr) {
      ASSERT_FALSE(column.has_value()) << batch->schema()->ToString();
      EXPECT_EQ(column.error().kind(), ErrorKind::kSchemaMismatch);
      EXPECT_EQ(column.error().Display(), kNoDiagnosisMessage);
    } else {
      ASSERT_TRUE(column.has_value()) << batch->schema()->ToString();
      // Each candidate column holds a distinct first value, which identifies the column that was
      // chosen.
      EXPECT_EQ((*column)->GetView(0), test_case.chosen);
    }
  }
}

// J45 and I10 are CSAP and S72 is not, giving 2 of 3 admissions, 100 + 200 = 300 of 600 in cost,
// and 2 + 3 = 5 avoidable days. The rate is 2 / 20000 × 10000 = 1.0, and 300 / 600 gives 50
// percent.
TEST(CsapMetricsTest, CountsCostsAndDaysOfCsapAdmissions) {
  const auto batch = MakeBatch({kDiagnoses,
                                {"total_paid_amount", arrow::float64(), "[100, 200, 300]"},
                                {"length_of_stay_days", arrow::uint16(), "[2, 3, 4]"}});
  const CsapMetrics metrics = Evaluate(*batch, 20000);
  ExpectFigures(metrics, {3, 2, 600.0, 300.0, 5});
  EXPECT_DOUBLE_EQ(metrics.csap_proportion, 2.0 / 3.0);
  EXPECT_EQ(AvoidableCostPercentage(metrics), 50.0);
  EXPECT_DOUBLE_EQ(metrics.csap_rate_per_10k.value_or(-1), 1.0);

  // With no population, or with a population of zero, the rate is left empty rather than divided
  // by zero.
  EXPECT_FALSE(Evaluate(*batch).csap_rate_per_10k.has_value());
  EXPECT_FALSE(Evaluate(*batch, 0).csap_rate_per_10k.has_value());

  // A slice starts at an offset inside the columns: J45 is left out.
  ExpectFigures(Evaluate(*batch->Slice(1)), {2, 1, 500.0, 200.0, 3});
}

// Accepted cost types here are float64, float32, int64, uint64 and utf8. Negative values are kept:
// -100 + 200 + 300 = 400 in total and -100 + 200 = 100 avoidable. Unparsable text and nulls add
// nothing. total_cost wins over VAL_TOT, and an int32, large_utf8 or wrongly cased column is
// skipped as though it were absent.
TEST(CsapMetricsTest, ReadsEveryAcceptedCostType) {
  const struct {
    std::vector<Column> cost_columns;
    double total_cost;
    double avoidable_cost;
  } cases[] = {
      {{{"total_cost", arrow::float64(), "[100.5, 200, 300]"}}, 600.5, 300.5},
      {{{"total_cost", arrow::float32(), "[0.5, 2, 4]"}}, 6.5, 2.5},
      {{{"total_paid_amount", arrow::int64(), "[-100, 200, 300]"}}, 400, 100},
      {{{"val_tot", arrow::uint64(), "[100, 200, 300]"}}, 600, 300},
      {{{"VAL_TOT", arrow::utf8(), R"(["1.5", "abc", ""])"}}, 1.5, 1.5},
      {{{"total_cost", arrow::float64(), "[null, 2, null]"}}, 2, 2},
      // Candidate order, and columns of other types passed over.
      {{{"VAL_TOT", arrow::float64(), "[1, 1, 1]"}, {"total_cost", arrow::float64(), "[2, 2, 2]"}}, 6, 4},
      {{{"total_cost", arrow::int32(), "[9, 9, 9]"}, {"VAL_TOT", arrow::float64(), "[1, 2, 3]"}}, 6, 3},
      {{{"total_cost", arrow::large_utf8(), R"(["9", "9", "9"])"}}, 0, 0},
      {{{"Total_Cost", arrow::float64(), "[9, 9, 9]"}}, 0, 0},
      {{}, 0, 0},
  };
  for (const auto& test_case : cases) {
    // Every case starts from kDiagnoses, so the CSAP rows are always J45 and I10 and the count
    // must stay 2 whatever the cost column is.
    std::vector<Column> columns = {kDiagnoses};
    columns.insert(columns.end(), test_case.cost_columns.begin(), test_case.cost_columns.end());
    const auto batch = MakeBatch(columns);
    const CsapMetrics metrics = Evaluate(*batch);
    EXPECT_EQ(metrics.total_cost, test_case.total_cost) << batch->schema()->ToString();
    EXPECT_EQ(metrics.avoidable_cost, test_case.avoidable_cost) << batch->schema()->ToString();
    EXPECT_EQ(metrics.csap_admissions, 2u);
  }
}

// Accepted day types here are uint8, uint16, uint32, int32, int64 and utf8. uint64 and int16
// columns are skipped. Negative values add nothing: -3 on the J45 row and 3 on I10 give 3.
// length_of_stay_days wins over dias_perm, so 5 + 5 = 10 rather than 2. The uint32 case shows the
// sum is not held to 32 bits: 4000000000 + 3.
TEST(CsapMetricsTest, ReadsEveryAcceptedLengthOfStayType) {
  const struct {
    std::vector<Column> days_columns;
    std::uint64_t avoidable_days;
  } cases[] = {
      {{{"length_of_stay", arrow::uint16(), "[2, 3, 4]"}}, 5},
      {{{"length_of_stay", arrow::uint8(), "[2, 3, 4]"}}, 5},
      {{{"length_of_stay_days", arrow::uint32(), "[4000000000, 3, 4]"}}, 4000000003},
      {{{"dias_perm", arrow::int64(), "[-3, 3, 4]"}}, 3},
      {{{"DIAS_PERM", arrow::int32(), "[2, -2147483648, 4]"}}, 2},
      {{{"DIAS_PERM", arrow::utf8(), R"(["+2", " 3 ", "4"])"}}, 5},
      {{{"length_of_stay", arrow::uint16(), "[null, 3, 4]"}}, 3},
      {{{"length_of_stay", arrow::uint64(), "[2, 3, 4]"}}, 0},
      {{{"length_of_stay", arrow::int16(), "[2, 3, 4]"}, {"DIAS_PERM", arrow::uint8(), "[1, 1, 9]"}}, 2},
      {{{"dias_perm", arrow::uint8(), "[1, 1, 1]"}, {"length_of_stay_days", arrow::uint8(), "[5, 5, 5]"}}, 10},
  };
  for (const auto& test_case : cases) {
    std::vector<Column> columns = {kDiagnoses};
    columns.insert(columns.end(), test_case.days_columns.begin(), test_case.days_columns.end());
    const auto batch = MakeBatch(columns);
    EXPECT_EQ(Evaluate(*batch).avoidable_days, test_case.avoidable_days) << batch->schema()->ToString();
  }
}

// Each batch has one J45 row, so the parsed value is both the total and the avoidable cost.
// Surrounding Unicode white space is skipped. A comma decimal, trailing letters, a hex prefix, a
// doubled or lone sign, infinities, NaN and a value too large for a double such as 1e400 all count
// as 0.
TEST(CsapMetricsTest, ParsesCostText) {
  const struct {
    const char* json;  // one JSON value
    double cost;
  } cases[] = {
      {R"("1.5")", 1.5}, {R"(" 2.25\t")", 2.25}, {R"("\u00a07.5\u3000")", 7.5}, {R"("+3")", 3},
      {R"("-2.5")", -2.5}, {R"("1e3")", 1000}, {R"(".5")", 0.5}, {R"("5.")", 5},
      {R"("abc")", 0}, {R"("")", 0}, {R"(" ")", 0}, {R"("1,5")", 0}, {R"("1.5x")", 0}, {R"("0x10")", 0},
      {R"("+-1")", 0}, {R"("--1")", 0}, {R"("+")", 0}, {R"("-")", 0}, {R"(".")", 0}, {R"("1e")", 0},
      {R"("inf")", 0}, {R"("-infinity")", 0}, {R"("nan")", 0}, {R"("NaN")", 0}, {R"("1e400")", 0},
      {"null", 0},
  };
  for (const auto& test_case : cases) {
    const auto batch = MakeBatch({{"primary_diagnosis", arrow::utf8(), R"(["J45"])"},
                                  {"total_cost", arrow::utf8(), std::string("[") + test_case.json + "]"}});
    const CsapMetrics metrics = Evaluate(*batch);
    EXPECT_EQ(metrics.total_cost, test_case.cost) << test_case.json;
    EXPECT_EQ(metrics.avoidable_cost, test_case.cost) << test_case.json;
  }
}

// Day text takes only a whole number with an optional plus sign and surrounding white space. The
// largest uint64 parses, one above it gives 0, and so do negatives, decimals and inner spaces.
TEST(CsapMetricsTest, ParsesLengthOfStayText) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* json;
    std::uint64_t days;
  } cases[] = {
      {R"("2")", 2}, {R"("+2")", 2}, {R"(" 7\n")", 7}, {R"("\u20037")", 7}, {R"("007")", 7},
      {R"("18446744073709551615")", kMax}, {R"("18446744073709551616")", 0},
      {R"("+")", 0}, {R"("-")", 0}, {R"("-3")", 0}, {R"("++2")", 0}, {R"("+-2")", 0}, {R"("3.0")", 0},
      {R"("1 2")", 0}, {R"("")", 0}, {R"("dez")", 0}, {"null", 0},
  };
  for (const auto& test_case : cases) {
    const auto batch = MakeBatch({{"primary_diagnosis", arrow::utf8(), R"(["J45"])"},
                                  {"dias_perm", arrow::utf8(), std::string("[") + test_case.json + "]"}});
    EXPECT_EQ(Evaluate(*batch).avoidable_days, test_case.days) << test_case.json;
  }
}

// The null diagnosis still counts as an admission with its cost and days, giving totals of 2 and
// 11, but only the J45 row adds to the CSAP figures.
TEST(CsapMetricsTest, NullDiagnosisCountsOnlyInTotals) {
  const auto batch = MakeBatch({{"primary_diagnosis", arrow::utf8(), R"([null, "J45"])"},
                                {"total_cost", arrow::float64(), "[10, 1]"},
                                {"length_of_stay", arrow::uint8(), "[7, 1]"}});
  ExpectFigures(Evaluate(*batch), {2, 1, 11.0, 1.0, 1});
}

// Plain addition in row order: 1e16 + 1 rounds back to 1e16, so the sum
// is 1; pairwise or compensated summation would give 0 or 2.
TEST(CsapMetricsTest, SumsInRowOrder) {
  const auto batch = MakeBatch({{"primary_diagnosis", arrow::utf8(), R"(["J45", "J45", "J45", "J45"])"},
                                {"total_cost", arrow::float64(), "[1e16, 1, -1e16, 1]"}});
  const CsapMetrics metrics = Evaluate(*batch);
  EXPECT_EQ(metrics.total_cost, 1.0);
  EXPECT_EQ(metrics.avoidable_cost, 1.0);
}

// The largest uint64 plus 2 would wrap to 1; the sum stays at the maximum instead.
TEST(CsapMetricsTest, AvoidableDaysSaturateInsteadOfWrapping) {
  const auto batch = MakeBatch({{"primary_diagnosis", arrow::utf8(), R"(["J45", "I10"])"},
                                {"dias_perm", arrow::utf8(), R"(["18446744073709551615", "2"])"}});
  EXPECT_EQ(Evaluate(*batch).avoidable_days, std::numeric_limits<std::uint64_t>::max());
}

// A batch with no rows succeeds even though its only diagnosis column is int64. When any
// population is given, including zero, the rate is 0.0 rather than empty, unlike a batch with rows
// and a population of zero.
TEST(CsapMetricsTest, EmptyBatchNeedsNoColumns) {
  const auto batch = MakeBatch({{"primary_diagnosis", arrow::int64(), "[]"}});
  for (const std::optional<std::uint64_t> population : {std::optional<std::uint64_t>(20000),
                                                        std::optional<std::uint64_t>(0)}) {
    const CsapMetrics metrics = Evaluate(*batch, population);
    ExpectFigures(metrics, {0, 0, 0.0, 0.0, 0});
    EXPECT_EQ(metrics.csap_proportion, 0.0);
    EXPECT_EQ(metrics.csap_rate_per_10k, 0.0);
  }
  EXPECT_FALSE(Evaluate(*batch).csap_rate_per_10k.has_value());

  // The same schema with one row fails, so the column check is skipped only when there are no
  // rows.
  const auto with_rows = MakeBatch({{"primary_diagnosis", arrow::int64(), "[1]"}});
  const Result<CsapMetrics> failed = EvaluateCsap(*with_rows, 20000);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Display(), kNoDiagnosisMessage);
}

// A zero or negative total gives 0 percent. Otherwise the result is avoidable over total, times
// 100: 2 / 8 gives 25.
TEST(CsapMetricsTest, AvoidableCostPercentageNeedsPositiveTotal) {
  EXPECT_EQ(AvoidableCostPercentage({.total_cost = 0.0, .avoidable_cost = 0.0}), 0.0);
  EXPECT_EQ(AvoidableCostPercentage({.total_cost = -4.0, .avoidable_cost = 2.0}), 0.0);
  EXPECT_EQ(AvoidableCostPercentage({.total_cost = 8.0, .avoidable_cost = 2.0}), 25.0);
}

// A batch whose columns are shorter than its row count would make the row
// loops read past the column buffers.
TEST(CsapMetricsTest, RejectsMalformedBatch) {
  const auto diagnosis = arrow::json::ArrayFromJSONString(arrow::utf8(), R"(["J45"])").ValueOrDie();
  // RecordBatch::Make does not check that the column lengths match the row count, so a batch
  // declaring 5 rows over a 1-row column can be built.
  const auto batch =
      arrow::RecordBatch::Make(arrow::schema({arrow::field("primary_diagnosis", arrow::utf8())}), 5, {diagnosis});
  const Result<CsapMetrics> metrics = EvaluateCsap(*batch, std::nullopt);
  ASSERT_FALSE(metrics.has_value());
  EXPECT_EQ(metrics.error().kind(), ErrorKind::kTransform);
  // The error message equals the text of the batch's own Validate status, so EvaluateCsap
  // validates the batch before reading any rows.
  EXPECT_EQ(metrics.error().message(), batch->Validate().ToString());

  const auto enriched = EnrichWithCsap(*batch);
  ASSERT_FALSE(enriched.has_value());
  EXPECT_EQ(enriched.error().kind(), ErrorKind::kTransform);
  // The enrichment error shows the same Arrow validation failure behind the transform prefix.
  EXPECT_TRUE(enriched.error().Display().starts_with("Erro durante transformação analítica de dados: Invalid: "))
      << enriched.error().Display();
}

// Checks one output column completely: its name, its type, its nullability flag, its values, and a
// full validation of the array's buffers.
void ExpectColumn(const arrow::RecordBatch& batch, int index, const char* name,
                  const std::shared_ptr<arrow::DataType>& type, bool nullable, const char* json) {
  const arrow::Field& field = *batch.schema()->field(index);
  EXPECT_EQ(field.name(), name);
  EXPECT_TRUE(field.type()->Equals(*type)) << name << ": " << field.type()->ToString();
  EXPECT_EQ(field.nullable(), nullable) << name;
  const auto expected = arrow::json::ArrayFromJSONString(type, json).ValueOrDie();
  EXPECT_TRUE(batch.column(index)->Equals(*expected)) << name << ": " << batch.column(index)->ToString();
  EXPECT_TRUE(batch.column(index)->ValidateFull().ok()) << name;
}

// The two input columns keep their places and the three new ones follow. The schema metadata is
// not carried over. A null diagnosis and an unmatched code both give is_csap false, a non-nullable
// field, while the id and name columns hold null for those rows. E11.9 falls into group 13.
TEST(CsapEnrichmentTest, AppendsTheThreeColumns) {
  const auto batch = MakeBatch({{"main_diagnosis_icd10", arrow::utf8(), R"(["E11.9", null, "S72", "J45"])"},
                                {"age", arrow::int32(), "[1, 2, 3, 4]"}},
                               arrow::key_value_metadata({"origem"}, {"sih"}));
  const auto enriched = EnrichWithCsap(*batch);
  ASSERT_TRUE(enriched.has_value()) << enriched.error().Display();
  const arrow::RecordBatch& result = **enriched;
  ASSERT_EQ(result.num_columns(), 5);
  EXPECT_EQ(result.num_rows(), 4);
  EXPECT_EQ(result.schema()->metadata(), nullptr);
  // Pointer equality of the column data shows the input columns are reused rather than rebuilt.
  EXPECT_EQ(result.column_data(0), batch->column_data(0));  // shared, not copied
  EXPECT_EQ(result.column_data(1), batch->column_data(1));
  ExpectColumn(result, 2, "is_csap", arrow::boolean(), false, "[true, false, false, true]");
  ExpectColumn(result, 3, "csap_group_id", arrow::uint8(), true, "[13, null, null, 7]");
  ExpectColumn(result, 4, "csap_group_name", arrow::utf8(), true,
               R"(["Diabetes mellitus", null, null, "Asma"])");
}

// A column that already exists under one of the three names is rebuilt at its own position, and
// only the missing ones are appended. Here is_csap stays second and the id and name columns follow
// total_paid_amount.
TEST(CsapEnrichmentTest, ReplacesExistingColumnsInPlace) {
  // As a hospital-admissions source delivers it: is_csap already there.
  const auto admissions = MakeBatch({{"main_diagnosis_icd10", arrow::utf8(), R"(["I10", "S72"])"},
                                     {"is_csap", arrow::boolean(), "[false, false]"},
                                     {"total_paid_amount", arrow::float64(), "[1, 2]"}});
  const auto enriched = EnrichWithCsap(*admissions);
  ASSERT_TRUE(enriched.has_value()) << enriched.error().Display();
  ASSERT_EQ((*enriched)->num_columns(), 5);
  EXPECT_EQ((*enriched)->schema()->field(0)->name(), "main_diagnosis_icd10");
  ExpectColumn(**enriched, 1, "is_csap", arrow::boolean(), false, "[true, false]");
  EXPECT_EQ((*enriched)->schema()->field(2)->name(), "total_paid_amount");
  ExpectColumn(**enriched, 3, "csap_group_id", arrow::uint8(), true, "[9, null]");
  ExpectColumn(**enriched, 4, "csap_group_name", arrow::utf8(), true, R"(["Hipertensão", null])");

  // All three present, in another order and of other types; the text
  // column "primary_diagnosis" wins over "main_diagnosis_icd10".
  const auto mixed = MakeBatch({{"csap_group_name", arrow::int64(), "[0, 0]"},
                                {"main_diagnosis_icd10", arrow::utf8(), R"(["S72", "S72"])"},
                                {"is_csap", arrow::utf8(), R"(["x", "y"])"},
                                {"primary_diagnosis", arrow::utf8(), R"(["a19.2", "o200"])"},
                                {"csap_group_id", arrow::float64(), "[1, 2]"}});
  const auto replaced = EnrichWithCsap(*mixed);
  ASSERT_TRUE(replaced.has_value()) << replaced.error().Display();
  ASSERT_EQ((*replaced)->num_columns(), 5);
  // The int64 csap_group_name at position 0 becomes utf8 names. a19.2 falls outside every group
  // and o200 falls into group 19.
  ExpectColumn(**replaced, 0, "csap_group_name", arrow::utf8(), true,
               R"([null, "Doenças relacionadas ao pré-natal e parto"])");
  EXPECT_EQ((*replaced)->schema()->field(1)->name(), "main_diagnosis_icd10");
  ExpectColumn(**replaced, 2, "is_csap", arrow::boolean(), false, "[false, true]");
  ExpectColumn(**replaced, 4, "csap_group_id", arrow::uint8(), true, "[null, 19]");
}

// The slice starts at an offset: its rows are the null, N39.0 and x diagnoses, so only the middle
// row is CSAP.
TEST(CsapEnrichmentTest, HandlesSlicedAndEmptyBatches) {
  const auto batch = MakeBatch({{"main_diagnosis_icd10", arrow::utf8(), R"(["J45", null, "N39.0", "x", "A09"])"}});
  const auto sliced = EnrichWithCsap(*batch->Slice(1, 3));
  ASSERT_TRUE(sliced.has_value()) << sliced.error().Display();
  ExpectColumn(**sliced, 1, "is_csap", arrow::boolean(), false, "[false, true, false]");
  ExpectColumn(**sliced, 2, "csap_group_id", arrow::uint8(), true, "[null, 15, null]");
  ExpectColumn(**sliced, 3, "csap_group_name", arrow::utf8(), true, R"([null, "Infecção do trato urinário", null])");

  // Every row here is CSAP, so the id column holds no nulls.
  const auto every_row = MakeBatch({{"main_diagnosis_icd10", arrow::utf8(), R"(["J45", "A09"])"}});
  const auto all_csap = EnrichWithCsap(*every_row);
  ASSERT_TRUE(all_csap.has_value());
  ExpectColumn(**all_csap, 2, "csap_group_id", arrow::uint8(), true, "[7, 2]");

  // An empty slice still gets the three columns, each with zero length.
  const auto empty = EnrichWithCsap(*batch->Slice(0, 0));
  ASSERT_TRUE(empty.has_value()) << empty.error().Display();
  EXPECT_EQ((*empty)->num_rows(), 0);
  ExpectColumn(**empty, 1, "is_csap", arrow::boolean(), false, "[]");
  ExpectColumn(**empty, 3, "csap_group_name", arrow::utf8(), true, "[]");
}

// Enrichment needs a usable diagnosis column even when the batch is empty, unlike EvaluateCsap,
// which accepts an empty batch whatever its columns.
TEST(CsapEnrichmentTest, NeedsADiagnosisColumn) {
  for (const auto& batch : {MakeBatch({{"main_diagnosis_icd10", arrow::int64(), "[1]"}}),
                            MakeBatch({{"main_diagnosis_icd10", arrow::int64(), "[]"}})}) {
    const auto enriched = EnrichWithCsap(*batch);
    ASSERT_FALSE(enriched.has_value());
    EXPECT_EQ(enriched.error().kind(), ErrorKind::kSchemaMismatch);
    EXPECT_EQ(enriched.error().Display(), kNoDiagnosisMessage);
  }
}

}  // namespace
}  // namespace zelnora::csap
