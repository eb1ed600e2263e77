#pragma once

// Publisher tables for the survey, environmental and global source tests,
// written as JSON rows and turned into the payloads those sources download:
// a Parquet file, or a DBF file with the same columns.

#include <arrow/api.h>
#include <arrow/io/memory.h>
#include <arrow/json/from_string.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <parquet/arrow/writer.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "io/async_runtime.h"
#include "io/transport/payload_transport.h"
#include "sources/data_source.h"
#include "sources/source_registry.h"
#include "support/memory_transport.h"

namespace zelnora::sources::testing {

/// A table of `fields` filled from JSON rows (objects keyed by field name;
/// a key left out is a null).
inline std::shared_ptr<arrow::RecordBatch> TableOf(const arrow::FieldVector& fields, const std::string& rows) {
  auto array = arrow::json::ArrayFromJSONString(arrow::struct_(fields), rows);
  EXPECT_TRUE(array.ok()) << array.status().ToString();
  if (!array.ok()) return nullptr;
  auto batch = arrow::RecordBatch::FromStructArray(*array);
  EXPECT_TRUE(batch.ok()) << batch.status().ToString();
  return batch.ok() ? *batch : nullptr;
}

/// `batch` written as a Parquet file, `rows_per_group` rows per row group.
inline transport::Payload ParquetOf(const std::shared_ptr<arrow::RecordBatch>& batch,
                                    std::int64_t rows_per_group = 64 * 1024) {
  auto table = arrow::Table::FromRecordBatches({batch});
  EXPECT_TRUE(table.ok());
  auto sink = arrow::io::BufferOutputStream::Create().ValueOrDie();
  const auto written = parquet::arrow::WriteTable(**table, arrow::default_memory_pool(), sink, rows_per_group);
  EXPECT_TRUE(written.ok()) << written.ToString();
  auto buffer = sink->Finish().ValueOrDie();
  return transport::Payload(buffer->data(), buffer->data() + buffer->size());
}

/// `batch` written as a DBF file whose fields decode back to the same
/// column types: text as C, 64-bit integers as N without decimals, doubles
/// as N with 6 decimals, dates as D and booleans as L. Values that DBF
/// cannot tell from a null (empty texts) become nulls.
inline transport::Payload DbfOf(const std::shared_ptr<arrow::RecordBatch>& batch) {
  std::vector<dbf::testing::FieldSpec> fields;
  for (const auto& field : batch->schema()->fields()) {
    switch (field->type()->id()) {
      case arrow::Type::STRING: fields.push_back({field->name(), 'C', 40}); break;
      case arrow::Type::INT64: fields.push_back({field->name(), 'N', 18}); break;
      case arrow::Type::DOUBLE: fields.push_back({field->name(), 'N', 24, 6}); break;
      case arrow::Type::DATE32: fields.push_back({field->name(), 'D', 8}); break;
      case arrow::Type::BOOL: fields.push_back({field->name(), 'L', 1}); break;
      default: ADD_FAILURE() << "no DBF field for " << field->ToString();
    }
  }
  std::vector<std::string> records;
  for (std::int64_t row = 0; row < batch->num_rows(); ++row) {
    std::vector<std::string> values;
    for (const auto& column : batch->columns()) {
      if (column->IsNull(row)) {
        values.emplace_back();
        continue;
      }
      switch (column->type_id()) {
        case arrow::Type::STRING:
          values.emplace_back(static_cast<const arrow::StringArray&>(*column).GetView(row));
          break;
        case arrow::Type::INT64:
          values.push_back(fmt::format("{:>18}", static_cast<const arrow::Int64Array&>(*column).Value(row)));
          break;
        case arrow::Type::DOUBLE:
          values.push_back(fmt::format("{:>24.6f}", static_cast<const arrow::DoubleArray&>(*column).Value(row)));
          break;
        case arrow::Type::DATE32: {
          const auto days = static_cast<const arrow::Date32Array&>(*column).Value(row);
          const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
          values.push_back(fmt::format("{:04}{:02}{:02}", int(date.year()), unsigned(date.month()),
                                       unsigned(date.day())));
          break;
        }
        case arrow::Type::BOOL:
          values.emplace_back(static_cast<const arrow::BooleanArray&>(*column).Value(row) ? "T" : "F");
          break;
        default: break;
      }
    }
    records.push_back(dbf::testing::Record(values, fields));
  }
  return dbf::testing::MakeDbf(fields, records);
}

/// The registered source `id`.
inline std::shared_ptr<const DataSource> SourceOf(std::string_view id) {
  static const SourceRegistry registry = SourceRegistry::Build();
  auto source = registry.Find(id);
  EXPECT_TRUE(source.has_value()) << id;
  return source.value_or(nullptr);
}

/// What `source` fetches for `request` from a transport that serves
/// `payload` at the source's primary location, or `failure` there when set.
inline Result<SourceFetch> FetchServed(const DataSource& source, const FetchRequest& request,
                                       transport::Payload payload, std::optional<CoreError> failure = {}) {
  static const auto runtime = AsyncRuntime::Start(1).value();
  auto served = std::make_shared<zelnora::testing::MemoryTransport>();
  const std::string url = source.primary_url(request).value();
  if (failure) {
    served->FailWith(url, *failure);
  } else {
    served->Serve(url, std::move(payload));
  }
  const Infrastructure infrastructure{served};
  return runtime->BlockOn(source.fetch(request, infrastructure));
}

/// The one batch of a fetch that must give exactly one.
inline std::shared_ptr<arrow::RecordBatch> OnlyBatch(const Result<SourceFetch>& fetched) {
  EXPECT_TRUE(fetched.has_value()) << (fetched ? "" : fetched.error().Display());
  if (!fetched) return nullptr;
  EXPECT_EQ(fetched->batches.size(), 1u);
  return fetched->batches.empty() ? nullptr : fetched->batches.front();
}

}  // namespace zelnora::sources::testing
