/*
 * Turns any object that exports the Arrow PyCapsule protocol into one record batch.
 * `ImportArrowRows` prefers the stream export, reading every batch and joining them with
 * `JoinBatches`; otherwise it uses the array export of a (schema, array) pair. `WithPlainText`
 * then rewrites large-string and string-view columns as plain UTF-8 columns. Each failure sets a
 * Python error and returns null: TypeError for the wrong shape, or ValueError with
 * `kImportFailure` before Arrow's message.
 */
#include "arrow_import.h"

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "batch_join.h"
#include "converters.h"
#include "errors.h"
#include "object_ref.h"

namespace zelnora::python {
namespace {

constexpr const char* kImportFailure = "Falha ao ler os dados Arrow recebidos: ";

template <typename Structure>
Structure* CapsuleStructure(PyObject* capsule, const char* name) {
  // Returns null, with PyCapsule_GetPointer's error set, when the object is not a capsule of that
  // name.
  return static_cast<Structure*>(PyCapsule_GetPointer(capsule, name));
}

// Sets the prefixed ValueError and returns null, so each failure path below can return it
// directly.
std::shared_ptr<arrow::RecordBatch> Failed(const arrow::Status& status) {
  RaiseValueError(fmt::format("{}{}", kImportFailure, status.ToString()));
  return nullptr;
}

// The importers below move the structures out of the capsules and mark them
// released, so the capsules' destructors leave them alone.
std::shared_ptr<arrow::RecordBatch> FromStream(PyObject* capsule) {
  auto* stream = CapsuleStructure<ArrowArrayStream>(capsule, "arrow_array_stream");
  if (stream == nullptr) return nullptr;
  // Importing moves the stream out of the capsule, so the capsule's destructor later finds it
  // released.
  auto reader = arrow::ImportRecordBatchReader(stream);
  if (!reader.ok()) return Failed(reader.status());
  // Reads the whole stream into memory before joining.
  auto batches = (*reader)->ToRecordBatches();
  if (!batches.ok()) return Failed(batches.status());
  // An empty stream still carries a schema, so it becomes a zero-row batch of that schema;
  // `JoinBatches` needs at least one batch.
  if (batches->empty()) {
    auto empty = arrow::RecordBatch::MakeEmpty((*reader)->schema());
    if (!empty.ok()) return Failed(empty.status());
    return *empty;
  }
  return JoinBatches(*batches, kImportFailure);
}

std::shared_ptr<arrow::RecordBatch> FromArray(PyObject* pair) {
  if (!PyTuple_Check(pair) || PyTuple_Size(pair) != 2) {
    PyErr_SetString(PyExc_TypeError, "__arrow_c_array__ must return a tuple (schema, array)");
    return nullptr;
  }
  // The tuple `pair` keeps both capsules alive while their structures are imported.
  auto* schema = CapsuleStructure<ArrowSchema>(PyTuple_GetItem(pair, 0), "arrow_schema");
  if (schema == nullptr) return nullptr;
  auto* array = CapsuleStructure<ArrowArray>(PyTuple_GetItem(pair, 1), "arrow_array");
  if (array == nullptr) return nullptr;
  auto batch = arrow::ImportRecordBatch(array, schema);
  if (!batch.ok()) return Failed(batch.status());
  return *batch;
}

// Copies a large or view text column into the plain layout.
template <typename Source>
arrow::Result<std::shared_ptr<arrow::Array>> PlainText(const arrow::Array& column) {
  // Copies row by row, so nulls stay null and the values stay in their original order.
  const auto& source = static_cast<const Source&>(column);
  arrow::StringBuilder builder;
  // Reserves only the row slots; the text bytes grow as values are appended.
  ARROW_RETURN_NOT_OK(builder.Reserve(source.length()));
  for (std::int64_t row = 0; row < source.length(); ++row) {
    if (source.IsNull(row)) {
      ARROW_RETURN_NOT_OK(builder.AppendNull());
    } else {
      ARROW_RETURN_NOT_OK(builder.Append(source.GetView(row)));
    }
  }
  return builder.Finish();
}

arrow::Result<std::shared_ptr<arrow::RecordBatch>> WithPlainText(const std::shared_ptr<arrow::RecordBatch>& batch) {
  std::vector<std::shared_ptr<arrow::Field>> fields = batch->schema()->fields();
  std::vector<std::shared_ptr<arrow::Array>> columns = batch->columns();
  bool changed = false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const arrow::Type::type id = columns[i]->type_id();
    // Only these two layouts are rewritten; plain utf8 columns and all other types pass through
    // untouched.
    if (id != arrow::Type::LARGE_STRING && id != arrow::Type::STRING_VIEW) continue;
    ARROW_ASSIGN_OR_RAISE(columns[i], id == arrow::Type::LARGE_STRING
                                          ? PlainText<arrow::LargeStringArray>(*columns[i])
                                          : PlainText<arrow::StringViewArray>(*columns[i]));
    // `WithType` keeps the field's name, nullability and metadata; only the type changes.
    fields[i] = fields[i]->WithType(arrow::utf8());
    changed = true;
  }
  // When nothing was rewritten, the imported batch itself is returned, sharing its buffers.
  if (!changed) return batch;
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields), batch->schema()->metadata()), batch->num_rows(),
                                  std::move(columns));
}

}  // namespace

std::shared_ptr<arrow::RecordBatch> ImportArrowRows(PyObject* object) {
  std::shared_ptr<arrow::RecordBatch> batch;
  // The stream export is tried first, so an object offering both exports is read as a stream.
  if (PyObject_HasAttrString(object, "__arrow_c_stream__")) {
    ObjectRef capsule(PyObject_CallMethod(object, "__arrow_c_stream__", nullptr));
    if (!capsule) return nullptr;
    batch = FromStream(capsule.get());
  } else if (PyObject_HasAttrString(object, "__arrow_c_array__")) {
    ObjectRef pair(PyObject_CallMethod(object, "__arrow_c_array__", nullptr));
    if (!pair) return nullptr;
    batch = FromArray(pair.get());
  } else {
    const std::string message = fmt::format(
        "'{}' object cannot be converted to 'RecordBatchWrapper' (it exports no Arrow data: "
        "__arrow_c_stream__ or __arrow_c_array__)",
        TypeName(object));
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return nullptr;
  }
  // `FromStream` and `FromArray` have already set the Python error whenever they return null.
  if (!batch) return nullptr;
  auto plain = WithPlainText(batch);
  if (!plain.ok()) return Failed(plain.status());
  return *plain;
}

}  // namespace zelnora::python
