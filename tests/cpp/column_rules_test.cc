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

struct RuleCase {
  std::string label;
  ColumnRule rule;
  std::string type;
  std::vector<std::string> cells;
};

TEST(ColumnRules, EachRuleOverThePublisherColumns) {
  const std::vector<RuleCase> cases = {
      {"Row-number identifier", NonEmptyText("A").OrRowNumber("SIM"), "string", {"x", "SIM_1", "SIM_2"}},
      // An empty first value gives the row number without reading B.
      {"Row-number identifier with second column", NonEmptyText("A", "B").OrRowNumber("P"), "string",
       {"x", "z", "P_2"}},
      {"Row-number identifier of an absent column", NonEmptyText("NONE").OrRowNumber("P"), "string",
       {"P_0", "P_1", "P_2"}},
      {"Municipality", Municipality("MUN").Or("0000000"), "string", {"3550308", "0000000", "0000000"}},
      {"Municipality of 7 digits", Municipality("MUN2").Or("0000000"), "string", {"3304557", "3304557", "3550308"}},
      {"Municipality reads text columns only", Municipality("MUNN").Or("0000000"), "string",
       {"0000000", "0000000", "0000000"}},
      {"Municipality with second column", Municipality("MUN", "MUN2").Or("0000000"), "string",
       {"3550308", "0000000", "3550308"}},
      {"Municipality without a fallback", Municipality("MUN"), "string", {"3550308", "null", "null"}},
      {"Text keeps empty", Text("A").Or("D"), "string", {"x", "D", ""}},
      {"Text with second column", Text("A", "B").Or("D"), "string", {"x", "z", ""}},
      {"Text of absent columns", Text("NONE", "NADA").Or("D"), "string", {"D", "D", "D"}},
      {"Text without a fallback", Text("A", "NONE"), "string", {"x", "null", ""}},
      {"Non-empty text", NonEmptyText("A"), "string", {"x", "null", "null"}},
      {"Date of text", Date("D").Or(kEpochDay), "date32[day]", {"2022-01-15", "1970-01-01", "2022-01-15"}},
      {"Date with second column", Date("D2", "D").Or(kEpochDay), "date32[day]",
       {"2022-01-15", "2022-01-16", "1970-01-01"}},
      {"Date without a fallback", Date("D"), "date32[day]", {"2022-01-15", "null", "2022-01-15"}},
      {"UInt8", UInt8("N"), "uint8", {"null", "null", "null"}},
      {"UInt8 with fallback", UInt8("N").Or(50), "uint8", {"50", "50", "50"}},
      {"UInt16", UInt16("N"), "uint16", {"300", "null", "null"}},
      {"UInt16 with fallback", UInt16("N").Or(0), "uint16", {"300", "0", "0"}},
      {"UInt32 with fallback", UInt32("N").Or(1), "uint32", {"300", "70000", "1"}},
      {"UInt32 of text", UInt32("T").Or(1), "uint32", {"4294967295", "1", "1"}},
      {"Float64 with fallback", Float64("N").Or(0), "double", {"300", "70000", "0"}},
      {"Float32 with fallback", Float32("H").Or(0), "float", {"175", "0", "160"}},
      {"Sex", Sex("SEX").Or("U"), "string", {"M", "U", "F"}},
      {"Sex without a fallback", Sex("SEX"), "string", {"M", "null", "F"}},
      {"Sex of an absent column", Sex("NONE").Or("U"), "string", {"U", "U", "U"}},
      {"Race", Race("R"), "string", {"Parda", "null", "null"}},
      {"Delivery type", DeliveryType("SEX"), "string", {"Vaginal", "null", "null"}},
      {"Delivery type of an absent column", DeliveryType("NONE"), "string", {"null", "null", "null"}},
      {"Cancer type", CancerType("TP").Or("BREAST"), "string", {"CERVICAL", "BREAST", "BREAST"}},
      {"Is one", IsOne("SEX").Or(false), "bool", {"true", "false", "false"}},
      {"Is one of a numeric field", IsOne("MORTE").Or(false), "bool", {"true", "false", "false"}},
      {"Is one without a fallback", IsOne("MORTE"), "bool", {"true", "false", "null"}},
      // The second column is read when the first has nothing readable.
      {"Flag", Flag("F", "F2").Or(false), "bool", {"true", "false", "true"}},
      {"Flag of one column", Flag("F").Or(false), "bool", {"false", "false", "false"}},
      {"SIM age", SimAge("IDADE"), "uint16", {"25", "null", "0"}},
      {"SINAN age", SinanAge("AGE_N"), "uint16", {"34", "0", "null"}},
      {"Body-mass index", BodyMassIndex("NONE", "W", "H"), "float", {"22.857143", "null", "null"}},
      {"Estimated PM2.5", EstimatedPm25("PM25", "FRP"), "float", {"3.5", "4.5", "null"}},
      {"Fixed text", FixedText("BRA"), "string", {"BRA", "BRA", "BRA"}},
      {"Fixed flag", FixedFlag(false), "bool", {"false", "false", "false"}},
      {"Null cell", Null(Output::kUInt64), "uint64", {"null", "null", "null"}},
      {"Null text", Null(Output::kText), "string", {"null", "null", "null"}},
  };
  const DecodedTable table = Publisher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ArrowType(OutputOf(c.rule))->ToString(), c.type);
    const auto column = BuildColumn(c.rule, table);
    ASSERT_TRUE(column.ok()) << column.status().ToString();
    EXPECT_EQ((*column)->type()->ToString(), c.type);
    EXPECT_EQ(CellTexts(**column), c.cells);
    if (!MayGiveNull(c.rule)) {
      EXPECT_EQ((*column)->null_count(), 0);
    }
  }
}

TEST(ColumnRules, AnEmptyTableGivesEmptyColumns) {
  const DecodedTable empty(BatchFromJson({{"A", arrow::utf8(), "[]"}}));
  for (const ColumnRule& rule : {ColumnRule(NonEmptyText("A").OrRowNumber("P")),
                                 ColumnRule(Municipality("A").Or("0000000")), ColumnRule(Null(Output::kUInt64)),
                                 ColumnRule(Date("A").Or(kEpochDay))}) {
    const auto column = BuildColumn(rule, empty);
    ASSERT_TRUE(column.ok());
    EXPECT_EQ((*column)->length(), 0);
  }
}

TEST(ColumnRules, TypesAndNullsFollowTheRuleAndItsFallback) {
  EXPECT_FALSE(MayGiveNull(NonEmptyText("x").OrRowNumber("P")));
  EXPECT_TRUE(MayGiveNull(Text("x")));
  EXPECT_TRUE(MayGiveNull(UInt8("x")));
  EXPECT_EQ(OutputOf(UInt8("x")), Output::kUInt8);
  EXPECT_FALSE(MayGiveNull(Float32("x").Or(0)));
  EXPECT_EQ(OutputOf(Float32("x").Or(0)), Output::kFloat32);
  EXPECT_FALSE(MayGiveNull(Cell(8, "x", "y").Or({0, 0})));
  EXPECT_TRUE(MayGiveNull(Cell(8, "x", "y")));
  EXPECT_EQ(OutputOf(Cell(8, "x", "y")), Output::kUInt64);
  EXPECT_FALSE(MayGiveNull(FixedTimestamp(0)));
  EXPECT_EQ(ArrowType(OutputOf(FixedTimestamp(0)))->ToString(), "timestamp[s, tz=UTC]");
  EXPECT_TRUE(MayGiveNull(Null(Output::kText)));
}

// A publisher table written as JSON rows, one rule over it, and the column it
// must give.
struct JsonRuleCase {
  std::string label;
  arrow::FieldVector inputs;
  std::string rows;  // JSON rows of the publisher table
  ColumnRule rule;
  std::string expected;  // JSON of the output column
  std::int64_t first_row = 0;
};

std::ostream& operator<<(std::ostream& out, const JsonRuleCase& c) { return out << c.label; }

class RulesOverJsonRows : public ::testing::TestWithParam<JsonRuleCase> {};

TEST_P(RulesOverJsonRows, FillEveryRow) {
  const JsonRuleCase& c = GetParam();
  const auto raw = TableOf(c.inputs, c.rows);
  ASSERT_NE(raw, nullptr);
  const DecodedTable table(raw);
  const auto built = BuildColumn(c.rule, table, c.first_row);
  ASSERT_TRUE(built.ok()) << built.status().ToString();
  const auto expected = arrow::json::ArrayFromJSONString(ArrowType(OutputOf(c.rule)), c.expected).ValueOrDie();
  EXPECT_TRUE((*built)->Equals(*expected)) << (*built)->ToString() << "\nexpected " << expected->ToString();
  if (!MayGiveNull(c.rule)) {
    EXPECT_EQ((*built)->null_count(), 0);
  }
}

const auto kText = arrow::utf8();
const auto kInt = arrow::int64();
const auto kReal = arrow::float64();

// A table column the rules look for; "pad" keeps a row count when every
// input of a rule is absent.
std::shared_ptr<arrow::Field> Col(const std::string& name, std::shared_ptr<arrow::DataType> type = kText) {
  return arrow::field(name, std::move(type));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RulesOverJsonRows,
    ::testing::Values(
        JsonRuleCase{"Row-number identifier: an empty first value takes the prefix form; a null one falls through",
                 {Col("A"), Col("B")},
                 R"([{"A": "a1", "B": "b"}, {"A": "", "B": "X"}, {"B": "X"}, {}])",
                 NonEmptyText("A", "B").OrRowNumber("P"),
                 R"(["a1", "P_1", "X", "P_3"])"},
        JsonRuleCase{"Row-number identifier: numbering continues from the table's first row",
                 {Col("pad")},
                 R"([{}, {}])",
                 NonEmptyText("A", "B").OrRowNumber("ERA5"),
                 R"(["ERA5_1024", "ERA5_1025"])",
                 1024},
        JsonRuleCase{"Text keeps an empty value and falls back to the default",
                 {Col("A"), Col("B")},
                 R"([{"A": ""}, {"B": "b"}, {}, {"A": "  x  "}])",
                 Text("A", "B").Or("D"),
                 R"(["", "b", "D", "x"])"},
        JsonRuleCase{"Text without a fallback gives null where Text gives it",
                 {Col("A"), Col("B")},
                 R"([{"A": ""}, {"B": "b"}, {}])",
                 Text("A", "B"),
                 R"(["", "b", null])"},
        JsonRuleCase{"Municipality harmonises, and a wrong check digit does not fall through",
                 {Col("A"), Col("B")},
                 R"([{"A": "355030"}, {"A": "3550309", "B": "330455"}, {"B": "330455"}, {"A": " 3304557 "}, {}])",
                 Municipality("A", "B").Or("0000000"),
                 R"(["3550308", "0000000", "3304557", "3304557", "0000000"])"},
        JsonRuleCase{"UInt16 falls through on overflow, then to the fallback",
                 {Col("A", kInt), Col("B", kInt)},
                 R"([{"A": 70000, "B": 2019}, {"A": 5, "B": 6}, {"B": 7}, {"A": 70000}, {"A": -1}])",
                 UInt16("A", "B").Or(2022),
                 R"([2019, 5, 7, 2022, 2022])"},
        JsonRuleCase{"UInt8 gives the fallback for a value past 255",
                 {Col("A", kInt)},
                 R"([{"A": 300}, {"A": 255}, {}])",
                 UInt8("A").Or(3),
                 R"([3, 255, 3])"},
        JsonRuleCase{"UInt8 without a fallback gives null there",
                 {Col("A", kInt), Col("B", kText)},
                 R"([{"A": 300}, {"B": "12"}, {}])",
                 UInt8("A", "B"),
                 R"([null, 12, null])"},
        JsonRuleCase{"UInt32 reads integers and numeric texts",
                 {Col("A", kInt), Col("B", kText)},
                 R"([{"B": "42"}, {"A": 4294967295}, {"A": -1, "B": "x"}])",
                 UInt32("A", "B").Or(0),
                 R"([42, 4294967295, 0])"},
        JsonRuleCase{"Float64 reads reals and decimal texts, else the fallback",
                 {Col("A", kReal), Col("B", kText)},
                 R"([{"B": "2.25"}, {"A": 1.5, "B": "9"}, {"B": "n/a"}])",
                 Float64("A", "B").Or(-3.4653),
                 R"([2.25, 1.5, -3.4653])"},
        JsonRuleCase{"Float64 without a fallback gives null when nothing is readable",
                 {Col("A", kReal)},
                 R"([{"A": 0.5}, {}])",
                 Float64("A"),
                 R"([0.5, null])"},
        JsonRuleCase{"Float32 rounds to the nearest single-precision value",
                 {Col("A", kReal), Col("B", kReal)},
                 R"([{"A": 0.1}, {"B": 1e300}, {}])",
                 Float32("A", "B"),
                 R"([0.1, Infinity, null])"},
        JsonRuleCase{"Float32 with a fallback never leaves a null",
                 {Col("A", kReal)},
                 R"([{"A": 10.5}, {}])",
                 Float32("A").Or(24.0),
                 R"([10.5, 24.0])"},
        JsonRuleCase{"Flag reads Portuguese and English texts; anything else is the fallback",
                 {Col("A"), Col("B", arrow::boolean())},
                 R"([{"A": "sim"}, {"A": "Não"}, {"A": "x"}, {}, {"B": true}, {"A": "nao", "B": true}])",
                 Flag("A", "B").Or(false),
                 R"([true, false, false, false, true, false])"},
        JsonRuleCase{"Flag with a true fallback",
                 {Col("A")},
                 R"([{}, {"A": "N"}])",
                 Flag("A").Or(true),
                 R"([true, false])"},
        JsonRuleCase{"Date gives day 0 for a null or an unreadable text",
                 {Col("A", arrow::date32()), Col("B")},
                 R"([{"A": 19723}, {}])",
                 Date("A").Or(kEpochDay),
                 R"([19723, 0])"},
        JsonRuleCase{"Date of a text column that holds no date",
                 {Col("B")},
                 R"([{"B": "ontem"}, {}])",
                 Date("B").Or(kEpochDay),
                 R"([0, 0])"},
        JsonRuleCase{"Cell of the point read, of the default point, and 0 when not finite",
                 {Col("lat", kText), Col("lng", kReal)},
                 R"([{"lat": "10.5", "lng": -20.25}, {}, {"lat": "inf", "lng": 1.0}, {"lat": "nan", "lng": 1.0}])",
                 Cell(7, "lat", "lng").Or({-23.55052, -46.6333}),
                 R"([610182448801644543, 610942539700109311, 0, 0])"},
        JsonRuleCase{"FixedTimestamp stamps 2024-01-01T00:00:00Z on every row",
                 {Col("pad")},
                 R"([{}, {}])",
                 FixedTimestamp(kFixedObservationSeconds),
                 R"(["2024-01-01 00:00:00", "2024-01-01 00:00:00"])"},
        JsonRuleCase{"Null fills every row with null",
                 {Col("pad")},
                 R"([{}, {}])",
                 Null(Output::kUInt64),
                 R"([null, null])"}),
    [](const ::testing::TestParamInfo<JsonRuleCase>& param) { return std::to_string(param.index); });

constexpr Column kColumns[] = {
    {"id", kNotNull, NonEmptyText("A").OrRowNumber("P")},
    {"cell", kNullable, Null(Output::kUInt64)},
};

TEST(CanonicalTable, SchemaFollowsTheColumnTable) {
  const auto schema = SchemaOf(kColumns);
  EXPECT_EQ(schema->ToString(), "id: string not null\ncell: uint64");
  EXPECT_EQ(schema->metadata(), nullptr);
  // A new schema on every call.
  EXPECT_NE(SchemaOf(kColumns).get(), schema.get());
}

TEST(CanonicalTable, AssemblyFailsWhenAColumnDisagreesWithItsField) {
  const auto schema = SchemaOf(kColumns);
  const auto text = zelnora::testing::ArrayFromJson(arrow::utf8(), R"(["a", "b"])");
  const auto cells = zelnora::testing::ArrayFromJson(arrow::uint64(), "[null, null]");

  const auto assembled = AssembleBatch(schema, 2, {text, cells}, "");
  ASSERT_TRUE(assembled) << assembled.error().Display();
  EXPECT_EQ((*assembled)->num_rows(), 2);

  const auto wrong_type = AssembleBatch(schema, 2, {text, text}, "");
  ASSERT_FALSE(wrong_type);
  EXPECT_EQ(wrong_type.error().kind(), ErrorKind::kTransform);
  EXPECT_EQ(wrong_type.error().message(), "Column 1 type not match schema: string vs uint64");

  const auto wrong_length = AssembleBatch(schema, 3, {text, cells}, "rótulo");
  ASSERT_FALSE(wrong_length);
  EXPECT_EQ(wrong_length.error().kind(), ErrorKind::kDecoding);
  EXPECT_EQ(wrong_length.error().message(),
            "Falha ao gerar RecordBatch canônico de rótulo: Number of rows in column 0 did not match batch: 2 vs 3");
}

TEST(CanonicalTable, MapsEveryColumnInOrder) {
  const auto batch = MapTable(Publisher(), {kColumns});
  ASSERT_TRUE(batch) << batch.error().Display();
  EXPECT_TRUE((*batch)->schema()->Equals(*SchemaOf(kColumns)));
  EXPECT_EQ(CellTexts(**batch, "id"), (std::vector<std::string>{"x", "P_1", "P_2"}));
}

}  // namespace
}  // namespace zelnora::sources
