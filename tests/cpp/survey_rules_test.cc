/*
 * Parameterised tests run each column rule over a small publisher table and compare the column it
 * builds with an expected one. Each case turns JSON rows into a table and wraps it in
 * DecodedTable. It then calls the rule's build on TableRows that start at first_row, and parses
 * the expected JSON under the rule's own field type. Fields declared non-nullable must also come
 * out with no nulls. A separate test checks the name, type and nullability that each rule factory
 * puts on its field.
 */
#include <arrow/api.h>
#include <arrow/json/from_string.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sources/frame/column_rules.h"
#include "survey_tables.h"

namespace zelnora::sources::rules {
namespace {

using testing::TableOf;

// One rule case. `inputs` and `rows` describe the table the rule reads. `expected` must be JSON
// that Arrow can parse as the rule's own field type, so a float column may use Infinity and a
// timestamp column a date-time text.
struct RuleCase {
  std::string label;
  arrow::FieldVector inputs;
  std::string rows;  // JSON rows of the publisher table
  ColumnRule rule;
  std::string expected;  // JSON of the output column
  // Row offset handed to TableRows. The RowId cases show that generated ids use the row's index
  // plus this offset: with 1024, the two rows get ERA5_1024 and ERA5_1025.
  std::int64_t first_row = 0;
};

// Lets gtest print a failing parameter by its label instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const RuleCase& c) { return out << c.label; }

class ColumnRules : public ::testing::TestWithParam<RuleCase> {};

// Any failure to build the table or the column stops the case before the comparison, since the
// later steps dereference both.
TEST_P(ColumnRules, FillEveryRow) {
  const RuleCase& c = GetParam();
  const auto raw = TableOf(c.inputs, c.rows);
  ASSERT_NE(raw, nullptr);
  const DecodedTable table(raw);
  const auto built = c.rule.build(TableRows{table, c.first_row});
  ASSERT_TRUE(built.ok()) << built.status().ToString();
  // ValueOrDie aborts the test binary if `expected` is not valid JSON for the field type, rather
  // than failing just this case.
  const auto expected = arrow::json::ArrayFromJSONString(c.rule.field->type(), c.expected).ValueOrDie();
  EXPECT_TRUE((*built)->Equals(*expected)) << (*built)->ToString() << "\nexpected " << expected->ToString();
  // Equals alone would accept a null where the field forbids one only if the expected JSON also
  // had it, so non-nullable rules are checked for zero nulls separately.
  if (!c.rule.field->nullable()) {
    EXPECT_EQ((*built)->null_count(), 0);
  }
}

const auto kText = arrow::utf8();
const auto kInt = arrow::int64();
const auto kReal = arrow::float64();

// A table column the rules look for; "pad" keeps a row count when every
// input of a rule is absent.
std::shared_ptr<arrow::Field> Col(const std::string& name, std::shared_ptr<arrow::DataType> type = kText) {
  // Columns default to text; numeric and date cases pass their type explicitly.
  return arrow::field(name, std::move(type));
}

// Test names are taken from the case index because labels contain spaces and punctuation, which
// gtest does not accept in parameter names. In the first case, row 1 has an empty A, so it gets
// the prefix form P_1 instead of B's X. Row 2 has a null A and falls through to B. Row 3 has no
// input at all and gets P_3. In the U16 case, 70000 does not fit, so row 0 takes B's 2019. Row 3
// has no B, so it takes the default 2022, and -1 does the same.
INSTANTIATE_TEST_SUITE_P(
    Rules, ColumnRules,
    ::testing::Values(
        RuleCase{"RowId: an empty first value takes the prefix form; a null one falls through",
                 {Col("A"), Col("B")},
                 R"([{"A": "a1", "B": "b"}, {"A": "", "B": "X"}, {"B": "X"}, {}])",
                 RowId("id", {"A", "B"}, "P_"),
                 R"(["a1", "P_1", "X", "P_3"])"},
        RuleCase{"RowId: numbering continues from the table's first row",
                 {Col("pad")},
                 R"([{}, {}])",
                 RowId("id", {"A", "B"}, "ERA5_"),
                 R"(["ERA5_1024", "ERA5_1025"])",
                 1024},
        RuleCase{"Text keeps an empty value and falls back to the default",
                 {Col("A"), Col("B")},
                 R"([{"A": ""}, {"B": "b"}, {}, {"A": "  x  "}])",
                 Text("t", {"A", "B"}, "D"),
                 R"(["", "b", "D", "x"])"},
        RuleCase{"TextOrNull gives null where Text gives the default",
                 {Col("A"), Col("B")},
                 R"([{"A": ""}, {"B": "b"}, {}])",
                 TextOrNull("t", {"A", "B"}),
                 R"(["", "b", null])"},
        RuleCase{"Municipality harmonises, and a wrong check digit does not fall through",
                 {Col("A"), Col("B")},
                 R"([{"A": "355030"}, {"A": "3550309", "B": "330455"}, {"B": "330455"}, {"A": " 3304557 "}, {}])",
                 Municipality("m", {"A", "B"}),
                 R"(["3550308", "0000000", "3304557", "3304557", "0000000"])"},
        RuleCase{"U16 falls through on overflow, then to the default",
                 {Col("A", kInt), Col("B", kInt)},
                 R"([{"A": 70000, "B": 2019}, {"A": 5, "B": 6}, {"B": 7}, {"A": 70000}, {"A": -1}])",
                 U16("u", {"A", "B"}, 2022),
                 R"([2019, 5, 7, 2022, 2022])"},
        RuleCase{"U8 gives the default for a value past 255",
                 {Col("A", kInt)},
                 R"([{"A": 300}, {"A": 255}, {}])",
                 U8("u", {"A"}, 3),
                 R"([3, 255, 3])"},
        RuleCase{"U8OrNull gives null for what U8 defaults",
                 {Col("A", kInt), Col("B", kText)},
                 R"([{"A": 300}, {"B": "12"}, {}])",
                 U8OrNull("u", {"A", "B"}),
                 R"([null, 12, null])"},
        RuleCase{"U32 reads integers and numeric texts",
                 {Col("A", kInt), Col("B", kText)},
                 R"([{"B": "42"}, {"A": 4294967295}, {"A": -1, "B": "x"}])",
                 U32("u", {"A", "B"}, 0),
                 R"([42, 4294967295, 0])"},
        RuleCase{"F64 reads reals and decimal texts, else the default",
                 {Col("A", kReal), Col("B", kText)},
                 R"([{"B": "2.25"}, {"A": 1.5, "B": "9"}, {"B": "n/a"}])",
                 F64("f", {"A", "B"}, -3.4653),
                 R"([2.25, 1.5, -3.4653])"},
        RuleCase{"F64OrNull gives null when nothing is readable",
                 {Col("A", kReal)},
                 R"([{"A": 0.5}, {}])",
                 F64OrNull("f", {"A"}),
                 R"([0.5, null])"},
        RuleCase{"F32OrNull rounds to the nearest single-precision value",
                 {Col("A", kReal), Col("B", kReal)},
                 R"([{"A": 0.1}, {"B": 1e300}, {}])",
                 F32OrNull("f", {"A", "B"}),
                 R"([0.1, Infinity, null])"},
        RuleCase{"F32 never leaves a null, even in a nullable field",
                 {Col("A", kReal)},
                 R"([{"A": 10.5}, {}])",
                 F32("f", {"A"}, 24.0f, Nullability::kNullable),
                 R"([10.5, 24.0])"},
        RuleCase{"Flag reads Portuguese and English texts; anything else is the default",
                 {Col("A"), Col("B", arrow::boolean())},
                 R"([{"A": "sim"}, {"A": "Não"}, {"A": "x"}, {}, {"B": true}, {"A": "nao", "B": true}])",
                 Flag("b", {"A", "B"}, false),
                 R"([true, false, false, false, true, false])"},
        RuleCase{"Flag with a true default",
                 {Col("A")},
                 R"([{}, {"A": "N"}])",
                 Flag("b", {"A"}, true),
                 R"([true, false])"},
        RuleCase{"Date gives day 0 for a null or an unreadable text",
                 {Col("A", arrow::date32()), Col("B")},
                 R"([{"A": 19723}, {}])",
                 Date("d", "A"),
                 R"([19723, 0])"},
        RuleCase{"Date of a text column that holds no date",
                 {Col("B")},
                 R"([{"B": "ontem"}, {}])",
                 Date("d", "B"),
                 R"([0, 0])"},
        RuleCase{"Cell of the point read, of the default point, and 0 when not finite",
                 {Col("lat", kText), Col("lng", kReal)},
                 R"([{"lat": "10.5", "lng": -20.25}, {}, {"lat": "inf", "lng": 1.0}, {"lat": "nan", "lng": 1.0}])",
                 Cell("c", 7, "lat", "lng", -23.55052, -46.6333),
                 R"([610182448801644543, 610942539700109311, 0, 0])"},
        RuleCase{"FixedTimestamp stamps 2024-01-01T00:00:00Z on every row",
                 {Col("pad")},
                 R"([{}, {}])",
                 FixedTimestamp("ts", kFixedObservationSeconds),
                 R"(["2024-01-01 00:00:00", "2024-01-01 00:00:00"])"},
        RuleCase{"Null fills every row with null",
                 {Col("pad")},
                 R"([{}, {}])",
                 Null("h3", arrow::uint64()),
                 R"([null, null])"}),
    [](const ::testing::TestParamInfo<RuleCase>& param) { return std::to_string(param.index); });

// Checks the declared output field only, without building a column. RowId, Cell and FixedTimestamp
// are non-nullable. The OrNull variants are nullable. F32 follows the Nullability argument it is
// given.
TEST(ColumnRuleFields, CarryTheRulesTypesAndNullability) {
  EXPECT_TRUE(RowId("a", {"x"}, "P").field->Equals(arrow::field("a", arrow::utf8(), false)));
  EXPECT_TRUE(TextOrNull("a", {"x"}).field->Equals(arrow::field("a", arrow::utf8(), true)));
  EXPECT_TRUE(U8OrNull("a", {"x"}).field->Equals(arrow::field("a", arrow::uint8(), true)));
  EXPECT_TRUE(F32("a", {"x"}, 0, Nullability::kNonNullable).field->Equals(arrow::field("a", arrow::float32(), false)));
  EXPECT_TRUE(Cell("a", 8, "x", "y", 0, 0).field->Equals(arrow::field("a", arrow::uint64(), false)));
  EXPECT_TRUE(FixedTimestamp("a", 0).field->Equals(
      arrow::field("a", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), false)));
}

}  // namespace
}  // namespace zelnora::sources::rules
