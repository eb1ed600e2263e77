#pragma once

#include <memory>
#include <string>
#include <vector>

namespace arrow {
class Array;
class DataType;
class RecordBatch;
}  // namespace arrow

// Small Arrow helpers for tests: columns written as JSON, and cells read
// back as text.
namespace zelnora::testing {

/// An array of `type` from its JSON form, e.g. `["a", null]`.
std::shared_ptr<arrow::Array> ArrayFromJson(const std::shared_ptr<arrow::DataType>& type, const std::string& json);

struct NamedColumn {
  std::string name;
  std::shared_ptr<arrow::DataType> type;
  std::string json;
};

/// A batch of nullable columns, all of the same length.
std::shared_ptr<arrow::RecordBatch> BatchFromJson(const std::vector<NamedColumn>& columns);

/// Each cell as its scalar's text ("null" for a null), e.g. a date32 cell
/// as "2022-01-15".
std::vector<std::string> CellTexts(const arrow::Array& column);

/// The cells of the column named `name`; empty when there is none.
std::vector<std::string> CellTexts(const arrow::RecordBatch& batch, const std::string& name);

}  // namespace zelnora::testing
