/*
 * Tests how column rules turn publisher columns of a DecodedTable into Arrow columns of a
 * canonical table. Each case builds one column with BuildColumn and checks its type against
 * ArrowType(OutputOf(rule)) and its cells. It also checks that a rule for which MayGiveNull is
 * false yields no nulls. A fixed three-row table covers the usual publisher defects, and
 * parameterised cases build smaller tables from JSON rows. The last tests cover the schema built
 * from a Column array, batch assembly errors and MapTable.
 */
#include <arrow/api.h>
#include <arrow/json/from_string.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/mapping/canonical_table.h"
#include "sources/mapping/column_builder.h"
#include "sources/mapping/column_rules.h"
#include "support/arrow_cells.h"
#include "survey_tables.h"

namespace zelnora::sources {
namespace {

using sources::testing::TableOf;
using zelnora::testing::BatchFromJson;
using zelnora::testing::CellTexts;

// Three rows of publisher columns, with the nulls, blanks and unreadable
// values real files carry.
DecodedTable Publisher() {
  // The expectations below read these rows by index, so changing any value here changes several
  // cases.
  return DecodedTable(BatchFromJson({
      {"A", arrow::utf8(), R"(["x", null, ""])"},
      {"B", arrow::utf8(), R"(["y", "z", "w"])"},
      {"MUN", arrow::utf8(), R"(["355030", "355031X", null])"},
      {"MUN2", arrow::utf8(), R"(["330455", "3304557", " 3550308 "])"},
      {"MUNN", arrow::int64(), "[355030, 355030, 355030]"},
      {"N", arrow::int64(), "[300, 70000, null]"},
      {"T", arrow::utf8(), R"(["4294967295", "-1", "abc"])"},
      {"SEX", arrow::utf8(), R"(["1", "m", "F"])"},
      {"D", arrow::utf8(), R"(["15012022", null, "20220115"])"},
      {"D2", arrow::date32(), "[null, 19008, 0]"},
      {"F", arrow::utf8(), R"([null, "NÃO", "X"])"},
      {"F2", arrow::utf8(), R"(["S", "S", "S"])"},
      {"R", arrow::utf8(), R"(["4", "9", null])"},
      {"IDADE", arrow::utf8(), R"(["425", "000", "310"])"},
      {"AGE_N", arrow::utf8(), R"(["4034", "3008", "12"])"},
      {"W", arrow::float64(), "[70, 70, null]"},
      {"H", arrow::utf8(), R"(["175", "0", "160"])"},
      {"TP", arrow::utf8(), R"(["CITOPATOLOGICO", "cito", null])"},
      {"MORTE", arrow::int64(), "[1, 0, null]"},
      {"PM25", arrow::float64(), "[3.5, null, null]"},
      {"FRP", arrow::float64(), "[12, 10, null]"},
  }));
}

// The type is Arrow's ToString form, and each cell is its text, with "null" for a null cell.
struct RuleCase {
  std::string label;
  ColumnRule rule;
  std::string type;
  std::vector<std::string> cells;
};

TEST(ColumnRules, EachRuleOverThePublisherColumns) {
  // Worked rows: in A, the null row 1 gives SIM_1 and the blank row 2 gives SIM_2, so numbering is
  // zero-based. MUN's "355030" is expanded to "3550308", and "355031X" is null. D's "15012022" and
  // "20220115" both read as 2022-01-15. N's 300 is null for UInt8 but fits UInt16, and among the
  // unsigned rules 70000 fits only UInt32. In Flag("F", "F2"), the unreadable "X" passes to F2's
  // "S". Body-mass row 1 is null for its zero height. PM2.5 row 1 estimates 10 × 0.45 = 4.5.
  const std::vector<RuleCase> cases = {
      {"Row-number identifier", Text("A").OrRowNumber("SIM"), "string", {"x", "SIM_1", "SIM_2"}},
      // An empty first value gives the row number without reading B.
      {"Row-number identifier with second column", Text("A", "B").OrRowNumber("P"), "string", {"x", "z", "P_2"}},
      {"Row-number identifier of an absent column", Text("NONE").OrRowNumber("P"), "string", {"P_0", "P_1", "P_2"}},
      {"Municipality", Municipality("MUN"), "string", {"3550308", "null", "null"}},
      {"Municipality of 7 digits", Municipality("MUN2"), "string", {"3304557", "3304557", "3550308"}},
      {"Municipality reads text columns only", Municipality("MUNN"), "string", {"null", "null", "null"}},
      // An unreadable first code is no reason to read the second.
      {"Municipality with second column", Municipality("MUN", "MUN2"), "string", {"3550308", "null", "3550308"}},
      {"Text: blank is null", Text("A"), "string", {"x", "null", "null"}},
      {"Text with second column", Text("A", "B"), "string", {"x", "z", "null"}},
      {"Text of absent columns", Text("NONE", "NADA"), "string", {"null", "null", "null"}},
      {"Date of text", Date("D"), "date32[day]", {"2022-01-15", "null", "2022-01-15"}},
      // Day 0 stands because the file says so.
      {"Date with second column", Date("D2", "D"), "date32[day]", {"2022-01-15", "2022-01-16", "1970-01-01"}},
      {"UInt8 out of range", UInt8("N"), "uint8", {"null", "null", "null"}},
      {"UInt16", UInt16("N"), "uint16", {"300", "null", "null"}},
      {"UInt32", UInt32("N"), "uint32", {"300", "70000", "null"}},
      {"UInt32 of text", UInt32("T"), "uint32", {"4294967295", "null", "null"}},
      {"Float64", Float64("N"), "double", {"300", "70000", "null"}},
      {"Float32 of text", Float32("H"), "float", {"175", "0", "160"}},
      {"Sex", Sex("SEX").OrUnknownSex(), "string", {"M", "U", "F"}},
      {"Sex without the unknown category", Sex("SEX"), "string", {"M", "null", "F"}},
      {"Sex of an absent column", Sex("NONE").OrUnknownSex(), "string", {"U", "U", "U"}},
      {"Race", Race("R"), "string", {"Parda", "null", "null"}},
      {"Delivery type", DeliveryType("SEX"), "string", {"Vaginal", "null", "null"}},
      {"Delivery type of an absent column", DeliveryType("NONE"), "string", {"null", "null", "null"}},
      {"Cancer type", CancerType("TP"), "string", {"CERVICAL", "BREAST", "null"}},
      {"Is one", IsOne("SEX"), "bool", {"true", "false", "false"}},
      {"Is one of a numeric field", IsOne("MORTE"), "bool", {"true", "false", "null"}},
      {"Is one of an absent column", IsOne("NONE"), "bool", {"null", "null", "null"}},
      // The second column is read when the first has nothing readable.
      {"Flag", Flag("F", "F2"), "bool", {"true", "false", "true"}},
      {"Flag of one column", Flag("F"), "bool", {"null", "false", "null"}},
      {"SIM age", SimAge("IDADE"), "uint16", {"25", "null", "0"}},
      {"SINAN age", SinanAge("AGE_N"), "uint16", {"34", "0", "null"}},
      {"Body-mass index", BodyMassIndex("NONE", "W", "H"), "float", {"22.857143", "null", "null"}},
      {"Estimated PM2.5", EstimatedPm25("PM25", "FRP"), "float", {"3.5", "4.5", "null"}},
      {"Fixed text", FixedText("BRA"), "string", {"BRA", "BRA", "BRA"}},
      {"Fixed flag", FixedFlag(false), "bool", {"false", "false", "false"}},
      {"Null cell", Null(Output::kUInt64), "uint64", {"null", "null", "null"}},
      {"Null text", Null(Output::kText), "string", {"null", "null", "null"}},
  };
  // One table serves every case; the rules only read it.
  const DecodedTable table = Publisher();
  for (const auto& c : cases) {
    // Names the failing case in every assertion below.
    SCOPED_TRACE(c.label);
    // The type the rule declares must match the one BuildColumn actually builds.
    EXPECT_EQ(ArrowType(OutputOf(c.rule))->ToString(), c.type);
    // Called without first_row or the harmonising flag; the outputs show rows numbered from 0 and
    // municipalities harmonised.
    const auto column = BuildColumn(c.rule, table);
    ASSERT_TRUE(column.ok()) << column.status().ToString();
    EXPECT_EQ((*column)->type()->ToString(), c.type);
    EXPECT_EQ(CellTexts(**column), c.cells);
    // A rule that promises no nulls is held to that promise on this table's null and blank cells.
    if (!MayGiveNull(c.rule)) {
      EXPECT_EQ((*column)->null_count(), 0);
    }
  }
}

TEST(ColumnRules, MunicipalityCodesAsPublishedWhenNotHarmonized) {
  // With harmonising off, codes keep their published text, even the unreadable "355031X".
  // Fall-through still applies: row 2's null MUN passes to MUN2, whose spaces are trimmed.
  const auto column = BuildColumn(Municipality("MUN", "MUN2"), Publisher(), 0, /*harmonize_municipalities=*/false);
  ASSERT_TRUE(column.ok()) << column.status().ToString();
  EXPECT_EQ(CellTexts(**column), (std::vector<std::string>{"355030", "355031X", "3550308"}));
}

TEST(ColumnRules, AnEmptyTableGivesEmptyColumns) {
  // Zero rows in gives zero-length columns out, for the row-number, municipality, null and date
  // rules alike.
  const DecodedTable empty(BatchFromJson({{"A", arrow::utf8(), "[]"}}));
  for (const ColumnRule& rule : {ColumnRule(Text("A").OrRowNumber("P")), ColumnRule(Municipality("A")),
                                 ColumnRule(Null(Output::kUInt64)), ColumnRule(Date("A"))}) {
    // The date and municipality rules read the utf8 column A; the Null rule reads nothing but
    // still takes the row count.
    const auto column = BuildColumn(rule, empty);
    ASSERT_TRUE(column.ok());
    EXPECT_EQ((*column)->length(), 0);
  }
}

TEST(ColumnRules, OnlyIdentifiersFixedValuesAndTheUnknownSexAreNeverNull) {
  // Row numbering fills any row its inputs leave empty, so this rule gives no null even when every
  // input is absent.
  EXPECT_FALSE(MayGiveNull(Text("x").OrRowNumber("P")));
  EXPECT_FALSE(MayGiveNull(Sex("x").OrUnknownSex()));
  EXPECT_FALSE(MayGiveNull(FixedText("BRA")));
  // Every rule that reads a column may give null, and so do Cell and Null.
  for (const ColumnRule& rule : {ColumnRule(Text("x")), ColumnRule(Municipality("x")), ColumnRule(UInt8("x")),
                                 ColumnRule(Float32("x")), ColumnRule(Date("x")), ColumnRule(Flag("x")),
                                 ColumnRule(IsOne("x")), ColumnRule(Cell(8, "x", "y")),
                                 ColumnRule(Null(Output::kTimestamp))}) {
    EXPECT_TRUE(MayGiveNull(rule));
  }
  // Cell rules output uint64.
  EXPECT_EQ(OutputOf(Cell(8, "x", "y")), Output::kUInt64);
  // Timestamps are second-resolution and tagged UTC.
  EXPECT_EQ(ArrowType(OutputOf(Null(Output::kTimestamp)))->ToString(), "timestamp[s, tz=UTC]");
}

// A publisher table written as JSON rows, one rule over it, and the column it
// must give.
struct JsonRuleCase {
  std::string label;
  // Fields of the publisher table; a rule's columns may be left out to test their absence.
  arrow::FieldVector inputs;
  std::string rows;  // JSON rows of the publisher table
  ColumnRule rule;
  std::string expected;  // JSON of the output column
  // Row offset given to BuildColumn; row-number identifiers count from it.
  std::int64_t first_row = 0;
};

// Lets gtest print a failing parameter by its label instead of its bytes.
std::ostream& operator<<(std::ostream& out, const JsonRuleCase& c) { return out << c.label; }

// Parameterised over JsonRuleCase; each value is one table and one rule.
class RulesOverJsonRows : public ::testing::TestWithParam<JsonRuleCase> {};

TEST_P(RulesOverJsonRows, FillEveryRow) {
  const JsonRuleCase& c = GetParam();
  // A null table stops the case before any rule is applied.
  const auto raw = TableOf(c.inputs, c.rows);
  ASSERT_NE(raw, nullptr);
  const DecodedTable table(raw);
  // first_row shifts the row numbering: with 1024, the two rows become ERA5_1024 and ERA5_1025.
  const auto built = BuildColumn(c.rule, table, c.first_row);
  ASSERT_TRUE(built.ok()) << built.status().ToString();
  // The expected array is parsed with the rule's own output type, so Float32 expectations, for
  // example, are rounded the same way as the built column.
  const auto expected = arrow::json::ArrayFromJSONString(ArrowType(OutputOf(c.rule)), c.expected).ValueOrDie();
  // Equals compares types, values and null positions at once.
  EXPECT_TRUE((*built)->Equals(*expected)) << (*built)->ToString() << "\nexpected " << expected->ToString();
  if (!MayGiveNull(c.rule)) {
    EXPECT_EQ((*built)->null_count(), 0);
  }
}

// Shorthands for the input field types the cases use.
const auto kText = arrow::utf8();
const auto kInt = arrow::int64();
const auto kReal = arrow::float64();

// A table column the rules look for; "pad" keeps a row count when every
// input of a rule is absent.
std::shared_ptr<arrow::Field> Col(const std::string& name, std::shared_ptr<arrow::DataType> type = kText) {
  return arrow::field(name, std::move(type));
}

// Test names use the index, since the labels hold spaces and punctuation that gtest does not
// accept in names. Worked rows: a wrong check digit such as "3550309" is null without reading B.
// UInt16 row 0's 70000 overflows and falls through to 2019. "1e999" and "nan" are no finite
// Float64. "29022022" is no date in 2022, but "28022022" is day 19051. "nao" decides Flag before
// B's true. SIM age "5+1" gives 101.
INSTANTIATE_TEST_SUITE_P(
    Rules, RulesOverJsonRows,
    ::testing::Values(
        JsonRuleCase{"Row-number identifier: an empty first value takes the prefix form; a null one falls through",
                 {Col("A"), Col("B")},
                 R"([{"A": "a1", "B": "b"}, {"A": "", "B": "X"}, {"B": "X"}, {}])",
                 Text("A", "B").OrRowNumber("P"),
                 R"(["a1", "P_1", "X", "P_3"])"},
        JsonRuleCase{"Row-number identifier: numbering continues from the table's first row",
                 {Col("pad")},
                 R"([{}, {}])",
                 Text("A", "B").OrRowNumber("ERA5"),
                 R"(["ERA5_1024", "ERA5_1025"])",
                 1024},
        JsonRuleCase{"Text: blank and absent values are null, white space is trimmed",
                 {Col("A"), Col("B")},
                 R"([{"A": ""}, {"B": "b"}, {}, {"A": "  x  "}])",
                 Text("A", "B"),
                 R"([null, "b", null, "x"])"},
        JsonRuleCase{"Municipality harmonises, and a wrong check digit is null without falling through",
                 {Col("A"), Col("B")},
                 R"([{"A": "355030"}, {"A": "3550309", "B": "330455"}, {"B": "330455"}, {"A": " 3304557 "}, {}])",
                 Municipality("A", "B"),
                 R"(["3550308", null, "3304557", "3304557", null])"},
        JsonRuleCase{"Municipality: the publishers' ignored markers and codes of no state name no municipality",
                 {Col("A")},
                 R"([{"A": "000000"}, {"A": "0000000"}, {"A": "999999"}, {"A": "9999999"}, {"A": "350000"},
                     {"A": "3500000"}, {"A": "290000"}, {"A": "990001"}, {"A": "35503"}, {"A": "35503a"},
                     {"A": "530010"}, {"A": "3500105"}])",
                 Municipality("A"),
                 R"([null, null, null, null, null, null, null, null, null, null, "5300108", "3500105"])"},
        JsonRuleCase{"Diagnosis: the publishers' 0000 and a blank are null",
                 {Col("A"), Col("B")},
                 R"([{"A": "I219"}, {"A": "0000", "B": "X"}, {"A": ""}, {}])",
                 Diagnosis("A", "B"),
                 R"(["I219", null, null, null])"},
        JsonRuleCase{"ICD-11 of the ICD-10 code where the engine's map has one",
                 {Col("A")},
                 R"([{"A": "I219"}, {"A": "i64"}, {"A": "Z000"}, {"A": ""}, {}])",
                 Icd11Of("A"),
                 R"(["BA41", "8B20", null, null, null])"},
        JsonRuleCase{"UInt16 falls through on overflow, else null",
                 {Col("A", kInt), Col("B", kInt)},
                 R"([{"A": 70000, "B": 2019}, {"A": 5, "B": 6}, {"B": 7}, {"A": 70000}, {"A": -1}])",
                 UInt16("A", "B"),
                 R"([2019, 5, 7, null, null])"},
        JsonRuleCase{"UInt8 gives null past 255 and reads numeric texts",
                 {Col("A", kInt), Col("B", kText)},
                 R"([{"A": 300}, {"B": "12"}, {}, {"A": 255}, {"B": "1.5"}])",
                 UInt8("A", "B"),
                 R"([null, 12, null, 255, null])"},
        JsonRuleCase{"UInt32 reads integers and numeric texts",
                 {Col("A", kInt), Col("B", kText)},
                 R"([{"B": "42"}, {"A": 4294967295}, {"A": -1, "B": "x"}])",
                 UInt32("A", "B"),
                 R"([42, 4294967295, null])"},
        JsonRuleCase{"Float64 reads reals and decimal texts; no number and no finite number are null",
                 {Col("A", kReal), Col("B", kText)},
                 R"([{"B": "2.25"}, {"A": 1.5, "B": "9"}, {"B": "n/a"}, {"B": "nan"}, {"B": "1e999"},
                     {"B": "-inf"}, {}])",
                 Float64("A", "B"),
                 R"([2.25, 1.5, null, null, null, null, null])"},
        JsonRuleCase{"Float32 rounds to single precision; a value beyond its range is null",
                 {Col("A", kReal), Col("B", kReal)},
                 R"([{"A": 0.1}, {"B": 1e300}, {}])",
                 Float32("A", "B"),
                 R"([0.1, null, null])"},
        JsonRuleCase{"Flag reads Portuguese and English texts; anything else is null",
                 {Col("A"), Col("B", arrow::boolean())},
                 R"([{"A": "sim"}, {"A": "Não"}, {"A": "x"}, {}, {"B": true}, {"A": "nao", "B": true}])",
                 Flag("A", "B"),
                 R"([true, false, null, null, true, false])"},
        JsonRuleCase{"Flag reads a third column where the first two give nothing",
                 {Col("A"), Col("B"), Col("C")},
                 R"([{"C": "1"}, {"C": "0"}, {"A": "N", "C": "1"}, {"B": "S", "C": "0"}, {"C": "2"}, {}])",
                 Flag("A", "B", "C"),
                 R"([true, false, false, true, null, null])"},
        JsonRuleCase{"Is one: a blank or absent code is null, any other code than 1 false",
                 {Col("A")},
                 R"([{"A": ""}, {"A": "1"}, {"A": "2"}, {}])",
                 IsOne("A"),
                 R"([null, true, false, null])"},
        JsonRuleCase{"Date of a date column, null where the file has none",
                 {Col("A", arrow::date32()), Col("B")},
                 R"([{"A": 19723}, {}])",
                 Date("A"),
                 R"([19723, null])"},
        JsonRuleCase{"Date of a text that holds no valid date is null",
                 {Col("B")},
                 R"([{"B": "ontem"}, {"B": "29022022"}, {"B": "28022022"}, {"B": ""}, {}])",
                 Date("B"),
                 R"([null, null, 19051, null, null])"},
        JsonRuleCase{"SIM age whose amount is not a number is null",
                 {Col("A")},
                 R"([{"A": "4XX"}, {"A": "425"}, {"A": "5+1"}])",
                 SimAge("A"),
                 R"([null, 25, 101])"},
        JsonRuleCase{"Cell of the point read; null without both coordinates or when one is not finite",
                 {Col("lat", kText), Col("lng", kReal)},
                 R"([{"lat": "10.5", "lng": -20.25}, {}, {"lat": "inf", "lng": 1.0}, {"lat": "nan", "lng": 1.0},
                     {"lat": "10.5"}])",
                 Cell(7, "lat", "lng"),
                 R"([610182448801644543, null, null, null, null])"},
        JsonRuleCase{"Null fills every row with null",
                 {Col("pad")},
                 R"([{}, {}])",
                 Null(Output::kUInt64),
                 R"([null, null])"}),
    [](const ::testing::TestParamInfo<JsonRuleCase>& param) { return std::to_string(param.index); });

// Two columns, a never-null identifier and an always-null uint64, used by the canonical-table
// tests.
constexpr Column kColumns[] = {
    {"id", kNotNull, Text("A").OrRowNumber("P")},
    {"cell", kNullable, Null(Output::kUInt64)},
};

TEST(CanonicalTable, SchemaFollowsTheColumnTable) {
  const auto schema = SchemaOf(kColumns);
  // Nullability comes from kNotNull and kNullable; uint64 has no suffix because that column may be
  // null.
  EXPECT_EQ(schema->ToString(), "id: string not null\ncell: uint64");
  EXPECT_EQ(schema->metadata(), nullptr);
  // A new schema on every call.
  EXPECT_NE(SchemaOf(kColumns).get(), schema.get());
}

TEST(CanonicalTable, AssemblyFailsWhenAColumnDisagreesWithItsField) {
  const auto schema = SchemaOf(kColumns);
  const auto text = zelnora::testing::ArrayFromJson(arrow::utf8(), R"(["a", "b"])");
  const auto cells = zelnora::testing::ArrayFromJson(arrow::uint64(), "[null, null]");

  // The last argument is a label that appears only in error messages, as the third call shows.
  const auto assembled = AssembleBatch(schema, 2, {text, cells}, "");
  ASSERT_TRUE(assembled) << assembled.error().Display();
  EXPECT_EQ((*assembled)->num_rows(), 2);

  // A type mismatch is a transform error, reported by column index.
  const auto wrong_type = AssembleBatch(schema, 2, {text, text}, "");
  ASSERT_FALSE(wrong_type);
  EXPECT_EQ(wrong_type.error().kind(), ErrorKind::kTransform);
  EXPECT_EQ(wrong_type.error().message(), "Column 1 type not match schema: string vs uint64");

  // A row count that disagrees with a column is a decoding error, and its message names the label.
  const auto wrong_length = AssembleBatch(schema, 3, {text, cells}, "rótulo");
  ASSERT_FALSE(wrong_length);
  EXPECT_EQ(wrong_length.error().kind(), ErrorKind::kDecoding);
  EXPECT_EQ(wrong_length.error().message(),
            "Falha ao gerar RecordBatch canônico de rótulo: Number of rows in column 0 did not match batch: 2 vs 3");
}

TEST(CanonicalTable, MapsEveryColumnInOrder) {
  // The id column reads A of the publisher table, so A's null and blank rows become P_1 and P_2.
  const auto batch = MapTable(Publisher(), {kColumns});
  ASSERT_TRUE(batch) << batch.error().Display();
  EXPECT_TRUE((*batch)->schema()->Equals(*SchemaOf(kColumns)));
  EXPECT_EQ(CellTexts(**batch, "id"), (std::vector<std::string>{"x", "P_1", "P_2"}));
}

}  // namespace
}  // namespace zelnora::sources
