#include "engine/csap_admissions.h"

#include <arrow/api.h>
#include <arrow/util/bitmap_generate.h>

#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>

#include "health/csap_groups.h"
#include "base/unicode_text.h"

namespace zelnora::csap {
namespace {

using arrow::Type;
using Candidates = std::array<std::string_view, 4>;

constexpr Candidates kDiagnosisCandidates = {"primary_diagnosis", "main_diagnosis_icd10", "diag_princ", "DIAG_PRINC"};
constexpr Candidates kCostCandidates = {"total_cost", "total_paid_amount", "val_tot", "VAL_TOT"};
constexpr Candidates kDaysCandidates = {"length_of_stay", "length_of_stay_days", "dias_perm", "DIAS_PERM"};

constexpr std::string_view kIsCsapColumn = "is_csap";
constexpr std::string_view kGroupIdColumn = "csap_group_id";
constexpr std::string_view kGroupNameColumn = "csap_group_name";

// Rows are classified a block at a time so that the flags of a block stay
// in cache while the cost and stay columns are summed over it.
constexpr std::int64_t kBlockRows = 4096;

bool IsDiagnosisType(Type::type id) { return id == Type::STRING; }

bool IsCostType(Type::type id) {
  return id == Type::DOUBLE || id == Type::FLOAT || id == Type::INT64 || id == Type::UINT64 || id == Type::STRING;
}

bool IsDaysType(Type::type id) {
  return id == Type::UINT16 || id == Type::UINT8 || id == Type::UINT32 || id == Type::INT64 || id == Type::INT32 ||
         id == Type::STRING;
}

// The first candidate present in a schema with an accepted type: its name
// and the column's index (-1 when there is none). A column of the right
// name but another type does not stop the search.
struct FoundCandidate {
  std::string_view name;
  int index = -1;
};

FoundCandidate FindCandidate(const arrow::Schema& schema, const Candidates& candidates,
                             bool (*accepts)(Type::type)) {
  for (const std::string_view name : candidates) {
    for (int index = 0; index < schema.num_fields(); ++index) {
      const arrow::Field& field = *schema.field(index);
      if (field.name() == name && accepts(field.type()->id())) return {name, index};
    }
  }
  return {};
}

std::shared_ptr<arrow::Array> FindColumn(const arrow::RecordBatch& batch, const Candidates& candidates,
                                         bool (*accepts)(Type::type)) {
  const FoundCandidate found = FindCandidate(*batch.schema(), candidates, accepts);
  return found.index < 0 ? nullptr : batch.column(found.index);
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// TrimUnicodeWhiteSpace, skipped when both ends are visible ASCII
// characters (as they are in nearly every cell), where it changes nothing.
std::string_view TrimCell(std::string_view text) noexcept {
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  if (!text.empty() && visible(text.front()) && visible(text.back())) return text;
  return TrimUnicodeWhiteSpace(text);
}

// A decimal number with a full stop as separator (an exponent is allowed);
// 0.0 for anything else, including infinities, NaN and out-of-range values,
// so that one bad cell cannot poison a whole sum.
double ParseCost(std::string_view raw) noexcept {
  std::string_view text = TrimCell(raw);
  const std::size_t sign = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
  if (text.size() == sign || !(IsAsciiDigit(text[sign]) || text[sign] == '.')) return 0.0;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes only a minus sign
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  return error == std::errc() && stop == end ? value : 0.0;
}

// An unsigned decimal count with an optional "+"; 0 for anything else,
// including negative values and counts beyond 64 bits.
std::uint64_t ParseDays(std::string_view raw) noexcept {
  std::string_view text = TrimCell(raw);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end ? value : 0;
}

// Calls `visit` with a reader `double(row)` for the cost column (0.0 for a
// null row), fixed once per call so that the row loop is specialised.
template <typename Visit>
void WithCostReader(const arrow::Array& column, Visit&& visit) {
  auto numeric = [&]<typename ArrayType>(const ArrayType& array) {
    const auto* values = array.raw_values();
    if (array.null_count() == 0) {
      visit([values](std::int64_t row) { return static_cast<double>(values[row]); });
    } else {
      visit([&array, values](std::int64_t row) { return array.IsValid(row) ? static_cast<double>(values[row]) : 0.0; });
    }
  };
  switch (column.type_id()) {
    case Type::DOUBLE: return numeric(static_cast<const arrow::DoubleArray&>(column));
    case Type::FLOAT: return numeric(static_cast<const arrow::FloatArray&>(column));
    case Type::INT64: return numeric(static_cast<const arrow::Int64Array&>(column));
    case Type::UINT64: return numeric(static_cast<const arrow::UInt64Array&>(column));
    case Type::STRING: {
      const auto& text = static_cast<const arrow::StringArray&>(column);
      return visit([&text](std::int64_t row) { return text.IsValid(row) ? ParseCost(text.GetView(row)) : 0.0; });
    }
    default: return;  // FindColumn admits no other type
  }
}

// As WithCostReader, for the length-of-stay column: `uint64_t(row)`, with
// negative signed values and null rows read as 0.
template <typename Visit>
void WithDaysReader(const arrow::Array& column, Visit&& visit) {
  auto numeric = [&]<typename ArrayType>(const ArrayType& array) {
    const auto* values = array.raw_values();
    auto days_of = [values](std::int64_t row) -> std::uint64_t {
      return values[row] > 0 ? static_cast<std::uint64_t>(values[row]) : 0;
    };
    if (array.null_count() == 0) {
      visit(days_of);
    } else {
      visit([&array, days_of](std::int64_t row) -> std::uint64_t { return array.IsValid(row) ? days_of(row) : 0; });
    }
  };
  switch (column.type_id()) {
    case Type::UINT8: return numeric(static_cast<const arrow::UInt8Array&>(column));
    case Type::UINT16: return numeric(static_cast<const arrow::UInt16Array&>(column));
    case Type::UINT32: return numeric(static_cast<const arrow::UInt32Array&>(column));
    case Type::INT32: return numeric(static_cast<const arrow::Int32Array&>(column));
    case Type::INT64: return numeric(static_cast<const arrow::Int64Array&>(column));
    case Type::STRING: {
      const auto& text = static_cast<const arrow::StringArray&>(column);
      return visit([&text](std::int64_t row) { return text.IsValid(row) ? ParseDays(text.GetView(row)) : 0; });
    }
    default: return;  // FindColumn admits no other type
  }
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// The group of every row (kNoGroup for a null diagnosis) into `groups`.
void ClassifyRows(const arrow::StringArray& diagnosis, std::int64_t begin, std::int64_t end, std::uint8_t* groups) {
  for (std::int64_t row = begin; row < end; ++row) {
    groups[row - begin] = diagnosis.IsValid(row) ? ClassifyGroup(diagnosis.GetView(row)) : kNoGroup;
  }
}

CoreError TransformError(const arrow::Status& status) { return CoreError::Transform(status.ToString()); }

// The group names of `groups`, nulls where there is no group. The column
// may exceed what one UTF-8 array can hold; the library reports that.
arrow::Result<std::shared_ptr<arrow::Array>> BuildGroupNames(const std::uint8_t* groups, std::int64_t rows,
                                                             const std::array<std::int64_t, kGroupCount + 1>& counts) {
  std::int64_t name_bytes = 0;
  for (std::uint8_t group = 1; group <= kGroupCount; ++group) {
    name_bytes += counts[group] * static_cast<std::int64_t>(GroupName(group).size());
  }
  arrow::StringBuilder builder;
  ARROW_RETURN_NOT_OK(builder.Reserve(rows));
  ARROW_RETURN_NOT_OK(builder.ReserveData(name_bytes));
  for (std::int64_t row = 0; row < rows; ++row) {
    if (groups[row] == kNoGroup) {
      builder.UnsafeAppendNull();
    } else {
      builder.UnsafeAppend(GroupName(groups[row]));
    }
  }
  return builder.Finish();
}

struct CsapColumns {
  std::shared_ptr<arrow::Array> is_csap;
  std::shared_ptr<arrow::Array> group_id;
  std::shared_ptr<arrow::Array> group_name;
};

arrow::Result<CsapColumns> BuildCsapColumns(const arrow::StringArray& diagnosis) {
  const std::int64_t rows = diagnosis.length();
  ARROW_ASSIGN_OR_RAISE(std::shared_ptr<arrow::Buffer> groups, arrow::AllocateBuffer(rows));
  std::uint8_t* group_of_row = groups->mutable_data();
  ClassifyRows(diagnosis, 0, rows, group_of_row);

  std::array<std::int64_t, kGroupCount + 1> counts{};
  for (std::int64_t row = 0; row < rows; ++row) ++counts[group_of_row[row]];

  // One bitmap serves as the values of `is_csap` and as the validity of
  // both group columns: a row is in a group exactly when its flag is set.
  ARROW_ASSIGN_OR_RAISE(std::shared_ptr<arrow::Buffer> in_group, arrow::AllocateBitmap(rows));
  std::int64_t row = 0;
  arrow::internal::GenerateBitsUnrolled(in_group->mutable_data(), 0, rows,
                                        [&] { return group_of_row[row++] != kNoGroup; });

  ARROW_ASSIGN_OR_RAISE(std::shared_ptr<arrow::Array> names, BuildGroupNames(group_of_row, rows, counts));
  const std::int64_t outside = counts[kNoGroup];
  return CsapColumns{
      std::make_shared<arrow::BooleanArray>(rows, in_group, nullptr, 0),
      std::make_shared<arrow::UInt8Array>(rows, groups, outside > 0 ? in_group : nullptr, outside),
      std::move(names),
  };
}

}  // namespace

double AvoidableCostPercentage(const CsapMetrics& metrics) noexcept {
  return metrics.total_cost > 0.0 ? 100.0 * metrics.avoidable_cost / metrics.total_cost : 0.0;
}

Result<std::shared_ptr<arrow::StringArray>> ResolveDiagnosisColumn(const arrow::RecordBatch& batch) {
  std::shared_ptr<arrow::Array> column = FindColumn(batch, kDiagnosisCandidates, &IsDiagnosisType);
  if (column == nullptr) {
    return Fail(CoreError::SchemaMismatch(
        "Nenhuma coluna de diagnóstico principal encontrada (esperado 'primary_diagnosis', 'main_diagnosis_icd10' ou "
        "'DIAG_PRINC')"));
  }
  return std::static_pointer_cast<arrow::StringArray>(std::move(column));
}

std::optional<std::string_view> DiagnosisColumnName(const arrow::Schema& schema) {
  const FoundCandidate found = FindCandidate(schema, kDiagnosisCandidates, &IsDiagnosisType);
  if (found.index < 0) return std::nullopt;
  return found.name;
}

Result<CsapMetrics> EvaluateCsap(const arrow::RecordBatch& batch, std::optional<std::uint64_t> reference_population) {
  CsapMetrics metrics;
  const std::int64_t rows = batch.num_rows();
  if (rows == 0) {
    if (reference_population) metrics.csap_rate_per_10k = 0.0;
    return metrics;
  }
  // The row loops below read every column up to the batch's row count.
  if (const arrow::Status status = batch.Validate(); !status.ok()) return Fail(TransformError(status));
  Result<std::shared_ptr<arrow::StringArray>> diagnosis = ResolveDiagnosisColumn(batch);
  if (!diagnosis) return Fail(diagnosis.error());
  const std::shared_ptr<arrow::Array> cost = FindColumn(batch, kCostCandidates, &IsCostType);
  const std::shared_ptr<arrow::Array> days = FindColumn(batch, kDaysCandidates, &IsDaysType);

  std::array<std::uint8_t, kBlockRows> groups;
  for (std::int64_t begin = 0; begin < rows; begin += kBlockRows) {
    const std::int64_t end = std::min(rows, begin + kBlockRows);
    ClassifyRows(**diagnosis, begin, end, groups.data());
    for (std::int64_t row = begin; row < end; ++row) metrics.csap_admissions += groups[row - begin] != kNoGroup;
    // Each sum is accumulated in row order; the selects below add 0.0 or 0
    // for the other rows, which leaves every sum as it was.
    if (cost) {
      WithCostReader(*cost, [&](auto cost_of) {
        for (std::int64_t row = begin; row < end; ++row) {
          const double value = cost_of(row);
          metrics.total_cost += value;
          metrics.avoidable_cost += groups[row - begin] != kNoGroup ? value : 0.0;
        }
      });
    }
    if (days) {
      WithDaysReader(*days, [&](auto days_of) {
        for (std::int64_t row = begin; row < end; ++row) {
          if (groups[row - begin] == kNoGroup) continue;
          metrics.avoidable_days = SaturatingAdd(metrics.avoidable_days, days_of(row));
        }
      });
    }
  }
  metrics.total_admissions = static_cast<std::uint64_t>(rows);
  metrics.csap_proportion = static_cast<double>(metrics.csap_admissions) / static_cast<double>(rows);
  if (reference_population && *reference_population != 0) {
    metrics.csap_rate_per_10k =
        static_cast<double>(metrics.csap_admissions) / static_cast<double>(*reference_population) * 10000.0;
  }
  return metrics;
}

Result<std::shared_ptr<arrow::RecordBatch>> EnrichWithCsap(const arrow::RecordBatch& batch) {
  Result<std::shared_ptr<arrow::StringArray>> diagnosis = ResolveDiagnosisColumn(batch);
  if (!diagnosis) return Fail(diagnosis.error());
  arrow::Result<CsapColumns> built = BuildCsapColumns(**diagnosis);
  if (!built.ok()) return Fail(TransformError(built.status()));

  const struct {
    std::string_view name;
    std::shared_ptr<arrow::Field> field;
    std::shared_ptr<arrow::Array> column;
  } added[] = {
      {kIsCsapColumn, arrow::field(std::string(kIsCsapColumn), arrow::boolean(), /*nullable=*/false), built->is_csap},
      {kGroupIdColumn, arrow::field(std::string(kGroupIdColumn), arrow::uint8()), built->group_id},
      {kGroupNameColumn, arrow::field(std::string(kGroupNameColumn), arrow::utf8()), built->group_name},
  };
  bool replaced[std::size(added)] = {};

  arrow::FieldVector fields;
  arrow::ArrayVector columns;
  const arrow::Schema& schema = *batch.schema();
  for (int index = 0; index < schema.num_fields(); ++index) {
    std::shared_ptr<arrow::Field> field = schema.field(index);
    std::shared_ptr<arrow::Array> column = batch.column(index);
    for (std::size_t i = 0; i < std::size(added); ++i) {
      if (field->name() == added[i].name) {
        field = added[i].field;
        column = added[i].column;
        replaced[i] = true;
      }
    }
    fields.push_back(std::move(field));
    columns.push_back(std::move(column));
  }
  for (std::size_t i = 0; i < std::size(added); ++i) {
    if (replaced[i]) continue;
    fields.push_back(added[i].field);
    columns.push_back(added[i].column);
  }

  std::shared_ptr<arrow::RecordBatch> enriched =
      arrow::RecordBatch::Make(arrow::schema(std::move(fields)), batch.num_rows(), std::move(columns));
  if (const arrow::Status status = enriched->Validate(); !status.ok()) return Fail(TransformError(status));
  return enriched;
}

}  // namespace zelnora::csap
