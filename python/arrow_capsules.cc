/*
 * Wraps Arrow C data interface structures in named PyCapsules. `ExportToCapsule` fills a malloc'd
 * structure through an Arrow export call and hands it to a capsule whose destructor,
 * `DestroyCapsule`, releases the structure if it is still unreleased and then frees the block. The
 * public functions differ only in structure type and export call, and `StreamCapsule` goes through
 * `ReaderCapsule`. `CapsuleName` ties each structure type to its protocol name, which both
 * creation and destruction look up.
 */
#include "arrow_capsules.h"

#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/record_batch.h>
#include <fmt/format.h>

#include <cstdlib>
#include <new>

#include "errors.h"

namespace zelnora::python {
namespace {

template <typename Structure>
struct CapsuleName;
template <>
struct CapsuleName<ArrowSchema> {
  static constexpr const char* kValue = "arrow_schema";
};
template <>
struct CapsuleName<ArrowArray> {
  static constexpr const char* kValue = "arrow_array";
};
template <>
struct CapsuleName<ArrowArrayStream> {
  static constexpr const char* kValue = "arrow_array_stream";
};

template <typename Structure>
void DestroyCapsule(PyObject* capsule) {
  auto* structure = static_cast<Structure*>(PyCapsule_GetPointer(capsule, CapsuleName<Structure>::kValue));
  if (structure == nullptr) {
    // Only a renamed capsule gets here; leaking its block beats freeing
    // memory of unknown shape.
    PyErr_Clear();
    return;
  }
  // A consumer that took the structure has set `release` to null, so only a structure nobody took
  // is released here.
  if (structure->release != nullptr) structure->release(structure);
  // Frees with std::free, matching the std::malloc in `ExportToCapsule`.
  std::free(structure);
}

// Exports into a fresh block with `export_into` (which returns an Arrow
// status) and wraps the block in its capsule.
template <typename Structure, typename Export>
ObjectRef ExportToCapsule(const char* failure_prefix, Export&& export_into) {
  auto* structure = static_cast<Structure*>(std::malloc(sizeof(Structure)));
  if (structure == nullptr) throw std::bad_alloc();
  const arrow::Status exported = export_into(structure);
  // On a failed export the block is freed without a release call; the ValueError text is the
  // prefix followed by Arrow's message.
  if (!exported.ok()) {
    std::free(structure);
    RaiseValueError(fmt::format("{}{}", failure_prefix, exported.ToString()));
    return {};
  }
  ObjectRef capsule(PyCapsule_New(structure, CapsuleName<Structure>::kValue, &DestroyCapsule<Structure>));
  // No capsule means no destructor will ever run, so the exported structure is released and freed
  // here; the error from PyCapsule_New stays set.
  if (!capsule) {
    structure->release(structure);
    std::free(structure);
  }
  return capsule;
}

}  // namespace

ObjectRef SchemaCapsule(const arrow::Schema& schema, const char* failure_prefix) {
  return ExportToCapsule<ArrowSchema>(failure_prefix, [&](ArrowSchema* out) { return arrow::ExportSchema(schema, out); });
}

ObjectRef ArrayCapsule(const arrow::RecordBatch& batch, const char* failure_prefix) {
  return ExportToCapsule<ArrowArray>(failure_prefix,
                                     [&](ArrowArray* out) { return arrow::ExportRecordBatch(batch, out); });
}

ObjectRef StreamCapsule(std::shared_ptr<arrow::Schema> schema,
                        std::vector<std::shared_ptr<arrow::RecordBatch>> batches, const char* failure_prefix) {
  // Building the reader can fail, for example with no batches and no schema; that failure becomes
  // the same prefixed ValueError as a failed export.
  auto reader = arrow::RecordBatchReader::Make(std::move(batches), std::move(schema));
  if (!reader.ok()) {
    RaiseValueError(fmt::format("{}{}", failure_prefix, reader.status().ToString()));
    return {};
  }
  return ReaderCapsule(std::move(*reader), failure_prefix);
}

ObjectRef ReaderCapsule(std::shared_ptr<arrow::RecordBatchReader> reader, const char* failure_prefix) {
  return ExportToCapsule<ArrowArrayStream>(failure_prefix, [&](ArrowArrayStream* out) {
    return arrow::ExportRecordBatchReader(std::move(reader), out);
  });
}

}  // namespace zelnora::python
