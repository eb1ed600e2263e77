/*
 * Tests AssignCellColumn, which appends an H3 cell column computed from two Float64 coordinate
 * columns of an Arrow record batch, and TryCellOfPoint's handling of non-finite coordinates. The
 * helpers Doubles, Texts and Batch build arrays and a batch whose schema carries key-value
 * metadata, so the tests can check what the output schema keeps. Each test builds a batch, calls
 * AssignCellColumn with the coordinate column names and a resolution, and then checks the result's
 * columns, nulls or error text.
 */
#include "engine/h3_column.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <arrow/api.h>
#include <gtest/gtest.h>

#include "health/h3_cell.h"

namespace zelnora::h3 {
namespace {

// Used as an unusable coordinate, both inside a batch row and in direct TryCellOfPoint calls; it
// is expected to give a null cell rather than an error.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Builds a Float64 array in which each nullopt becomes a null slot; append failures are recorded
// as test failures, while a failed Finish aborts through ValueOrDie.
std::shared_ptr<arrow::Array> Doubles(const std::vector<std::optional<double>>& values) {
  arrow::DoubleBuilder builder;
  for (const auto& value : values) {
    EXPECT_TRUE((value ? builder.Append(*value) : builder.AppendNull()).ok());
  }
  return builder.Finish().ValueOrDie();
}

// Builds a string array without nulls, used for the id column and for coordinate columns of the
// wrong type.
std::shared_ptr<arrow::Array> Texts(const std::vector<std::string>& values) {
  arrow::StringBuilder builder;
  EXPECT_TRUE(builder.AppendValues(values).ok());
  return builder.Finish().ValueOrDie();
}

// The row count comes from the first column's length, or zero with no columns. The schema-level
// metadata exists so the test can see that AssignCellColumn does not carry it into its output.
std::shared_ptr<arrow::RecordBatch> Batch(std::vector<std::pair<std::string, std::shared_ptr<arrow::Array>>> columns) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (auto& [name, array] : columns) {
    fields.push_back(arrow::field(name, array->type()));
    arrays.push_back(array);
  }
  const int64_t rows = arrays.empty() ? 0 : arrays.front()->length();
  return arrow::RecordBatch::Make(
      arrow::schema(fields, arrow::key_value_metadata({"origem"}, {"teste"})), rows, arrays);
}

TEST(H3ColumnTest, AppendsCellsSharingTheExistingColumns) {
  const auto batch = Batch({{"id", Texts({"a", "b", "c", "d"})},
                            {"lat", Doubles({-23.55, 0.0, std::nullopt, kInfinity})},
                            {"lon", Doubles({-46.63, 0.0, 10.0, 10.0})}});
  // Resolution 8 yields the column name h3_res8 checked below.
  const auto result = AssignCellColumn(batch, "lat", "lon", 8);
  ASSERT_TRUE(result) << result.error().Display();
  const auto& out = *result;

  ASSERT_EQ(out->num_columns(), 4);
  // Comparing array pointers shows the three input columns are shared with the output, not
  // rebuilt.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out->column(i).get(), batch->column(i).get()) << "column " << i << " copied";
  const auto& field = *out->schema()->field(3);
  EXPECT_EQ(field.name(), "h3_res8");
  EXPECT_TRUE(field.type()->Equals(arrow::uint64()));
  EXPECT_TRUE(field.nullable());
  EXPECT_EQ(field.metadata(), nullptr);
  // The input schema had metadata, yet the output schema has none.
  EXPECT_EQ(out->schema()->metadata(), nullptr);

  const auto& cells = static_cast<const arrow::UInt64Array&>(*out->column(3));
  // The expected cells come from CellOfPoint on the same coordinates, so the test checks agreement
  // with it rather than fixed cell numbers.
  EXPECT_EQ(cells.Value(0), *CellOfPoint(8, -23.55, -46.63));
  EXPECT_EQ(cells.Value(1), *CellOfPoint(8, 0.0, 0.0));
  EXPECT_TRUE(cells.IsNull(2));  // null latitude
  EXPECT_TRUE(cells.IsNull(3));  // infinite latitude: a missing cell, not a failure
  EXPECT_EQ(cells.null_count(), 2);
}

TEST(H3ColumnTest, ResolutionBeyondTheGridGivesAnAllNullColumn) {
  const auto batch = Batch({{"lat", Doubles({1.0, 2.0})}, {"lon", Doubles({3.0, 4.0})}});
  // Resolution 16 is not an error; every row of the new column is null, as the null count of 2
  // over two rows shows.
  const auto result = AssignCellColumn(batch, "lat", "lon", 16);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)->schema()->field(2)->name(), "h3_res16");
  EXPECT_EQ((*result)->column(2)->null_count(), 2);
}

TEST(H3ColumnTest, BatchWithoutEitherColumnComesBackUnchanged) {
  const auto batch = Batch({{"lat", Doubles({1.0})}, {"longitude", Doubles({2.0})}});
  // Each pair names at least one column the batch lacks: "lon" is absent, "Lat" differs in case
  // from "lat", and neither "x" nor "y" exists. In every case the same batch pointer comes back.
  for (const auto& [lat, lon] : {std::pair{"lat", "lon"}, {"Lat", "longitude"}, {"x", "y"}}) {
    const auto result = AssignCellColumn(batch, lat, lon, 8);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get(), batch.get()) << lat << "/" << lon;
  }
}

TEST(H3ColumnTest, CoordinateColumnsMustBeFloat64) {
  const auto text_lon = Batch({{"lat", Doubles({1.0})}, {"lon", Texts({"2"})}});
  auto result = AssignCellColumn(text_lon, "lat", "lon", 8);
  ASSERT_FALSE(result);
  // Display prefixes the error category text to the message, which message() returns alone below.
  EXPECT_EQ(result.error().Display(), "Erro de validação ou esquema: Coluna 'lon' deve ser do tipo Float64");

  // The latitude column is checked first.
  const auto both_text = Batch({{"lat", Texts({"1"})}, {"lon", Texts({"2"})}});
  // With both columns textual, only the latitude error is reported.
  result = AssignCellColumn(both_text, "lat", "lon", 8);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Coluna 'lat' deve ser do tipo Float64");
}

TEST(H3CellTest, TryCellOfPointHasNoCellForNonFiniteCoordinates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Infinity or NaN in either coordinate gives nullopt instead of a cell.
  EXPECT_EQ(TryCellOfPoint(7, kInfinity, 0.0), std::nullopt);
  EXPECT_EQ(TryCellOfPoint(7, 0.0, -kInfinity), std::nullopt);
  EXPECT_EQ(TryCellOfPoint(7, nan, 0.0), std::nullopt);
  EXPECT_EQ(TryCellOfPoint(7, -15.78, -47.93), *CellOfPoint(7, -15.78, -47.93));
  // Latitude 95 and longitude 200 lie outside geographic ranges yet still produce a cell.
  EXPECT_NE(TryCellOfPoint(7, 95.0, 200.0), std::nullopt);  // no range check beyond finiteness
}

}  // namespace
}  // namespace zelnora::h3
