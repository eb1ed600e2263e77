/*
 * Runs the shared cell accessors TextValue, IntegerValue, RealValue, DateValue and FlagValue
 * together on one cell at a time and compares the whole Reading. Each case therefore fixes what
 * every accessor makes of that cell, whether it is text written by a publisher or a typed Arrow
 * column. Further tests cover a missing column, rows outside the column, and DecodedTable's lookup
 * of columns by name.
 */
#include <arrow/api.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sources/row_accessors.h"
#include "support/arrow_cells.h"

namespace zelnora::sources {
namespace {

using testing::ArrayFromJson;

// What every accessor reads from one cell.
struct Reading {
  std::optional<std::string> text;
  std::optional<std::uint32_t> integer;
  std::optional<double> real;
  std::optional<std::int32_t> date;
  std::optional<bool> flag;
  // Compares all five fields, so a case fails if any accessor reads something unexpected,
  // including a value where none is expected.
  bool operator==(const Reading&) const = default;
};

// Lets gtest print both Readings on failure, with "none" for an empty field.
std::ostream& operator<<(std::ostream& out, const Reading& r) {
  auto show = [&out](const char* name, const auto& value) {
    out << name << '=';
    if (value) {
      out << *value;
    } else {
      out << "none";
    }
    out << ' ';
  };
  show("text", r.text);
  show("integer", r.integer);
  show("real", r.real);
  show("date", r.date);
  show("flag", r.flag);
  return out;
}

Reading ReadCell(const arrow::Array* column, std::int64_t row) {
  Reading reading;
  // TextValue's result is copied into a std::string, so the Reading holds its own text.
  if (auto text = TextValue(column, row)) reading.text = std::string(*text);
  reading.integer = IntegerValue(column, row);
  reading.real = RealValue(column, row);
  reading.date = DateValue(column, row);
  reading.flag = FlagValue(column, row);
  return reading;
}

struct CellCase {
  std::shared_ptr<arrow::DataType> type;
  std::string json;  // a one-element array
  Reading expected;
};

constexpr auto kNone = std::nullopt;

// Dates are days since 1970-01-01, as in Arrow's date32. "15012022" and "20220115" both give
// 19007, that is 15 January 2022, and the month "202401" gives 19723, its first day. The accepted
// range shown runs from "01011900" (-25567) to "21001231", while "18991231" gives nothing.
TEST(RowAccessors, EachAccessorOnEachKindOfCell) {
  // Each expected Reading lists text, integer, real, date and flag, in that order. Integers are
  // unsigned 32-bit: "4294967295" fits, while "4294967296" and "-1" give only a real. Typed
  // columns are read by type: int64 as integer and real, int32 and the unsigned types as integer
  // only, floats as real only, and int16 as nothing.
  const std::vector<CellCase> cases = {
      // Text is trimmed of Unicode white space (U+00A0 included).
      {arrow::utf8(), R"(["  ab\u00a0"])", {"ab", kNone, kNone, kNone, kNone}},
      {arrow::utf8(), R"([""])", {"", kNone, kNone, kNone, kNone}},
      {arrow::utf8(), "[null]", {kNone, kNone, kNone, kNone, kNone}},
      // Numbers written as text.
      {arrow::utf8(), R"([" 4034 "])", {"4034", 4034u, 4034.0, kNone, kNone}},
      {arrow::utf8(), R"(["+12"])", {"+12", 12u, 12.0, kNone, kNone}},
      {arrow::utf8(), R"(["-1"])", {"-1", kNone, -1.0, kNone, kNone}},
      {arrow::utf8(), R"(["4294967295"])", {"4294967295", 4294967295u, 4294967295.0, kNone, kNone}},
      {arrow::utf8(), R"(["4294967296"])", {"4294967296", kNone, 4294967296.0, kNone, kNone}},
      {arrow::utf8(), R"(["1.5"])", {"1.5", kNone, 1.5, kNone, kNone}},
      {arrow::utf8(), R"(["+-1"])", {"+-1", kNone, kNone, kNone, kNone}},
      {arrow::utf8(), R"(["12a"])", {"12a", kNone, kNone, kNone, kNone}},
      {arrow::utf8(), R"(["1"])", {"1", 1u, 1.0, kNone, true}},
      {arrow::utf8(), R"(["0"])", {"0", 0u, 0.0, kNone, false}},
      // Dates written as text: ddmmyyyy (SIM, SINASC), yyyymmdd (SIH) and
      // the competence month yyyymm (SIA).
      {arrow::utf8(), R"(["15012022"])", {"15012022", 15012022u, 15012022.0, 19007, kNone}},
      {arrow::utf8(), R"(["20220115"])", {"20220115", 20220115u, 20220115.0, 19007, kNone}},
      {arrow::utf8(), R"(["29022024"])", {"29022024", 29022024u, 29022024.0, 19782, kNone}},
      {arrow::utf8(), R"(["01011900"])", {"01011900", 1011900u, 1011900.0, -25567, kNone}},
      {arrow::utf8(), R"(["21001231"])", {"21001231", 21001231u, 21001231.0, 47846, kNone}},
      {arrow::utf8(), R"(["202401"])", {"202401", 202401u, 202401.0, 19723, kNone}},
      {arrow::utf8(), R"(["200801"])", {"200801", 200801u, 200801.0, 13879, kNone}},
      // Impossible days, months and years give nothing.
      {arrow::utf8(), R"(["30022022"])", {"30022022", 30022022u, 30022022.0, kNone, kNone}},
      {arrow::utf8(), R"(["29022023"])", {"29022023", 29022023u, 29022023.0, kNone, kNone}},
      {arrow::utf8(), R"(["18991231"])", {"18991231", 18991231u, 18991231.0, kNone, kNone}},
      {arrow::utf8(), R"(["202413"])", {"202413", 202413u, 202413.0, kNone, kNone}},
      {arrow::utf8(), R"(["189912"])", {"189912", 189912u, 189912.0, kNone, kNone}},
      {arrow::utf8(), R"(["2022011"])", {"2022011", 2022011u, 2022011.0, kNone, kNone}},
      {arrow::utf8(), R"(["2022-01-15"])", {"2022-01-15", kNone, kNone, kNone, kNone}},
      // Flags written as words, in any case.
      {arrow::utf8(), R"(["não"])", {"não", kNone, kNone, kNone, false}},
      {arrow::utf8(), R"([" nao "])", {"nao", kNone, kNone, kNone, false}},
      {arrow::utf8(), R"(["False"])", {"False", kNone, kNone, kNone, false}},
      {arrow::utf8(), R"(["sim"])", {"sim", kNone, kNone, kNone, true}},
      {arrow::utf8(), R"(["s"])", {"s", kNone, kNone, kNone, true}},
      {arrow::utf8(), R"(["X"])", {"X", kNone, kNone, kNone, kNone}},
      // Typed columns.
      {arrow::int64(), "[42]", {kNone, 42u, 42.0, kNone, kNone}},
      {arrow::int64(), "[-3]", {kNone, kNone, -3.0, kNone, kNone}},
      {arrow::int64(), "[4294967296]", {kNone, kNone, 4294967296.0, kNone, kNone}},
      {arrow::int32(), "[7]", {kNone, 7u, kNone, kNone, kNone}},
      {arrow::int16(), "[7]", {kNone, kNone, kNone, kNone, kNone}},
      {arrow::uint8(), "[255]", {kNone, 255u, kNone, kNone, kNone}},
      {arrow::uint16(), "[65535]", {kNone, 65535u, kNone, kNone, kNone}},
      {arrow::uint32(), "[4294967295]", {kNone, 4294967295u, kNone, kNone, kNone}},
      {arrow::float64(), "[2.5]", {kNone, kNone, 2.5, kNone, kNone}},
      {arrow::float32(), "[0.5]", {kNone, kNone, 0.5, kNone, kNone}},
      {arrow::date32(), "[19007]", {kNone, kNone, kNone, 19007, kNone}},
      {arrow::date32(), "[null]", {kNone, kNone, kNone, kNone, kNone}},
      {arrow::boolean(), "[true]", {kNone, kNone, kNone, kNone, true}},
      {arrow::boolean(), "[false]", {kNone, kNone, kNone, kNone, false}},
      {arrow::int64(), "[null]", {kNone, kNone, kNone, kNone, kNone}},
  };
  // Every case reads row 0 of a one-element column built from its JSON. The type and JSON are
  // printed on failure.
  for (const auto& c : cases) {
    const auto column = ArrayFromJson(c.type, c.json);
    EXPECT_EQ(ReadCell(column.get(), 0), c.expected) << c.type->ToString() << ' ' << c.json;
  }
}

// A null column pointer, a row past the end and a negative row all give nothing from every
// accessor rather than failing.
TEST(RowAccessors, AbsentColumnAndRowsOutsideTheColumnGiveNothing) {
  const Reading nothing;
  EXPECT_EQ(ReadCell(nullptr, 0), nothing);
  const auto column = ArrayFromJson(arrow::utf8(), R"(["1"])");
  EXPECT_EQ(ReadCell(column.get(), 1), nothing);
  EXPECT_EQ(ReadCell(column.get(), -1), nothing);
}

// Lookup is by exact, case-sensitive name. "cnes" and the prefix "CNE" find nothing, and of two
// columns named CNES the first, the text one, is returned.
TEST(DecodedTable, FindsColumnsByExactName) {
  const auto schema = arrow::schema({arrow::field("CNES", arrow::utf8()), arrow::field("QT", arrow::int64()),
                                     arrow::field("CNES", arrow::int64())});
  const auto batch = arrow::RecordBatch::Make(
      schema, 1,
      {ArrayFromJson(arrow::utf8(), R"(["2200001"])"), ArrayFromJson(arrow::int64(), "[3]"),
       ArrayFromJson(arrow::int64(), "[9]")});
  const DecodedTable table(batch);
  EXPECT_EQ(table.num_rows(), 1);
  EXPECT_EQ(TextValue(table.column("CNES"), 0), "2200001");  // the first of a repeated name
  EXPECT_EQ(IntegerValue(table.column("QT"), 0), 3u);
  EXPECT_EQ(table.column("cnes"), nullptr);
  EXPECT_EQ(table.column("CNE"), nullptr);
}

}  // namespace
}  // namespace zelnora::sources
