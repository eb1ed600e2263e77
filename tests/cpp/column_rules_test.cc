#include <arrow/api.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/datasus/canonical_table.h"
#include "sources/datasus/column_rules.h"
#include "support/arrow_cells.h"

namespace zelnora::sources::datasus {
namespace {

using testing::BatchFromJson;
using testing::CellTexts;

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
      {"Id", Id("A", "SIM"), "string", {"x", "SIM_1", "SIM_2"}},
      // An empty first value gives the placeholder without reading B.
      {"Id with second column", Id("A", "B", "P"), "string", {"x", "z", "P_2"}},
      {"Id of an absent column", Id("NONE", "P"), "string", {"P_0", "P_1", "P_2"}},
      {"Mun", Mun("MUN"), "string", {"3550308", "0000000", "0000000"}},
      {"Mun of 7 digits", Mun("MUN2"), "string", {"3304557", "3304557", "3550308"}},
      {"Mun reads text columns only", Mun("MUNN"), "string", {"0000000", "0000000", "0000000"}},
      {"Mun with second column", Mun("MUN", "MUN2"), "string", {"3550308", "0000000", "3550308"}},
      {"Text keeps empty", Text("A", "D"), "string", {"x", "D", ""}},
      {"Text with second column", Text("A", "B", "D"), "string", {"x", "z", ""}},
      {"Text of absent columns", Text("NONE", "NADA", "D"), "string", {"D", "D", "D"}},
      {"TextOrNull", rules::TextOrNull{"A", "NONE"}, "string", {"x", "null", ""}},
      {"OptText", OptText("A"), "string", {"x", "null", "null"}},
      {"Date of text", Date("D"), "date32[day]", {"2022-01-15", "1970-01-01", "2022-01-15"}},
      {"Date with second column", Date("D2", "D"), "date32[day]", {"2022-01-15", "2022-01-16", "1970-01-01"}},
      {"OptDate", OptDate("D"), "date32[day]", {"2022-01-15", "null", "2022-01-15"}},
      {"U8", U8("N"), "uint8", {"null", "null", "null"}},
      {"U16", U16("N"), "uint16", {"300", "null", "null"}},
      {"U16z", U16z("N"), "uint16", {"300", "0", "0"}},
      {"U32one", U32one("N"), "uint32", {"300", "70000", "1"}},
      {"U32one of text", U32one("T"), "uint32", {"4294967295", "1", "1"}},
      {"F64z", F64z("N"), "double", {"300", "70000", "0"}},
      {"Sex", Sex("SEX"), "string", {"M", "U", "F"}},
      {"Race", Race("R"), "string", {"Parda", "null", "null"}},
      {"One", One("SEX"), "bool", {"true", "false", "false"}},
      {"One of a numeric field", One("MORTE"), "bool", {"true", "false", "false"}},
      // The second column is read when the first has nothing readable.
      {"Flag", Flag("F", "F2"), "bool", {"true", "false", "true"}},
      {"Flag of one column", Flag("F"), "bool", {"false", "false", "false"}},
      {"Country", kCountry, "string", {"BRA", "BRA", "BRA"}},
      {"NoCell", kNoCell, "uint64", {"null", "null", "null"}},
      {"AllFalse", rules::AllFalse{}, "bool", {"false", "false", "false"}},
      {"AllNullText", rules::AllNullText{}, "string", {"null", "null", "null"}},
      {"SimAge", rules::SimAge{"IDADE"}, "uint16", {"25", "null", "0"}},
      {"SinanAge", rules::SinanAge{"AGE_N"}, "uint16", {"34", "0", "null"}},
      {"Delivery", rules::Delivery{"SEX"}, "string", {"Vaginal", "null", "null"}},
      {"Float32OrZero", rules::Float32OrZero{"H"}, "float", {"175", "0", "160"}},
      {"BodyMass", rules::BodyMass{"NONE", "W", "H"}, "float", {"22.857143", "null", "null"}},
      {"Cancer", rules::Cancer{"TP"}, "string", {"CERVICAL", "BREAST", "BREAST"}},
      {"UInt8 with fallback", rules::UInt8{"N", 50}, "uint8", {"50", "50", "50"}},
  };
  const DecodedTable table = Publisher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(OutputType(c.rule)->ToString(), c.type);
    const auto column = BuildColumn(c.rule, table);
    ASSERT_TRUE(column.ok()) << column.status().ToString();
    EXPECT_EQ((*column)->type()->ToString(), c.type);
    EXPECT_EQ(CellTexts(**column), c.cells);
  }
}

TEST(ColumnRules, AnEmptyTableGivesEmptyColumns) {
  const DecodedTable empty(BatchFromJson({{"A", arrow::utf8(), "[]"}}));
  for (const ColumnRule& rule : {Id("A", "P"), Mun("A"), kNoCell, Date("A")}) {
    const auto column = BuildColumn(rule, empty);
    ASSERT_TRUE(column.ok());
    EXPECT_EQ((*column)->length(), 0);
  }
}

constexpr CanonicalColumn kColumns[] = {
    {"id", false, Id("A", "P")},
    {"cell", true, kNoCell},
};

TEST(CanonicalTable, SchemaFollowsTheColumnTable) {
  const auto schema = SchemaOf(kColumns);
  EXPECT_EQ(schema->ToString(), "id: string not null\ncell: uint64");
  EXPECT_EQ(schema->metadata(), nullptr);
  // A new schema on every call.
  EXPECT_NE(SchemaOf(kColumns).get(), schema.get());
}

CoreError Labelled(std::string message) { return CoreError::Decoding("rótulo: " + message); }

TEST(CanonicalTable, AssemblyFailsWhenAColumnDisagreesWithItsField) {
  const auto schema = SchemaOf(kColumns);
  const auto text = testing::ArrayFromJson(arrow::utf8(), R"(["a", "b"])");
  const auto cells = testing::ArrayFromJson(arrow::uint64(), "[null, null]");

  const auto assembled = AssembleBatch(schema, 2, {text, cells}, &TransformFailure);
  ASSERT_TRUE(assembled) << assembled.error().Display();
  EXPECT_EQ((*assembled)->num_rows(), 2);

  const auto wrong_type = AssembleBatch(schema, 2, {text, text}, &TransformFailure);
  ASSERT_FALSE(wrong_type);
  EXPECT_EQ(wrong_type.error().kind(), ErrorKind::kTransform);
  EXPECT_EQ(wrong_type.error().message(),
            "Column 1 type not match schema: string vs uint64");

  const auto wrong_length = AssembleBatch(schema, 3, {text, cells}, &Labelled);
  ASSERT_FALSE(wrong_length);
  EXPECT_EQ(wrong_length.error().kind(), ErrorKind::kDecoding);
  EXPECT_EQ(wrong_length.error().message(), "rótulo: Number of rows in column 0 did not match batch: 2 vs 3");
}

TEST(CanonicalTable, MapsEveryColumnInOrder) {
  const CanonicalTable mapping{"test.source", kColumns, &TransformFailure};
  const auto batch = MapToCanonical(Publisher(), mapping);
  ASSERT_TRUE(batch) << batch.error().Display();
  EXPECT_TRUE((*batch)->schema()->Equals(*SchemaOf(kColumns)));
  EXPECT_EQ(CellTexts(**batch, "id"), (std::vector<std::string>{"x", "P_1", "P_2"}));
}

}  // namespace
}  // namespace zelnora::sources::datasus
