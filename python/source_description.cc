/*
 * Builds the dict DescribeSource returns for a source, from its catalog metadata, its request
 * shape, an example URL and its Arrow schema. Each helper returns a new reference, or nullptr with
 * a Python error set. Put takes that reference and reports false on nullptr. DescribeSource chains
 * the Puts with &&, so the first failure skips every later helper, and the partly filled dict is
 * released.
 */
#include "source_description.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <string>
#include <variant>

#include "errors.h"
#include "record_batch_wrapper.h"
#include "results.h"

namespace zelnora::python {
namespace {

using sources::JurisdictionScope;
using sources::RequestShape;

// Codes listed for kState sources, copied in this order; the last entry is "BR".
constexpr const char* kStates[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                                   "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO", "BR"};

// Sets `dict[key] = value`, taking the new reference `value`.
bool Put(PyObject* dict, const char* key, PyObject* value) {
  // Owning the reference releases it on every path, while the dict keeps its own reference; a null
  // value fails without touching the dict.
  ObjectRef owned(value);
  return owned && PyDict_SetItemString(dict, key, owned.get()) == 0;
}

PyObject* Text(std::string_view text) { return ToPython(std::string(text)); }

PyObject* CoverageText(const CoverageArea& coverage) {
  // Country and ProgrammeArea give their code; any other coverage reads "WORLD".
  if (const auto* country = std::get_if<Country>(&coverage)) return Text(country->code);
  if (const auto* area = std::get_if<ProgrammeArea>(&coverage)) return Text(area->code);
  return Text("WORLD");
}

// The states, a description of the codes a source of countries takes, or
// what a source without jurisdictions accepts.
PyObject* Jurisdictions(const RequestShape& shape, const sources::SourceMetadata& metadata) {
  switch (shape.jurisdiction) {
    case JurisdictionScope::kState: {
      std::vector<std::string> states(std::begin(kStates), std::end(kStates));
      return ToPython(states);
    }
    case JurisdictionScope::kCountry:
      // Country-scoped sources get one Portuguese instruction instead of a list of codes.
      return ToPython(std::vector<std::string>{"código ISO 3166-1 alfa-3 de um país (por exemplo BRA)"});
    case JurisdictionScope::kNone: break;
  }
  // Any single-Country coverage is offered "BR"; other coverages get an empty list.
  const bool brazilian = std::holds_alternative<Country>(metadata.coverage);
  return ToPython(brazilian ? std::vector<std::string>{"BR"} : std::vector<std::string>{});
}

PyObject* Filters(const RequestShape& shape) {
  ObjectRef filters(PyDict_New());
  if (!filters) return nullptr;
  for (const sources::FilterSpec& filter : shape.filters) {
    ObjectRef entry(PyDict_New());
    if (!entry || !Put(entry.get(), "default", Text(filter.default_value)) ||
        !Put(entry.get(), "meaning", Text(filter.meaning))) {
      return nullptr;
    }
    // A NUL-terminated copy for the C API; a repeated key replaces the earlier entry.
    const std::string key(filter.key);
    if (PyDict_SetItemString(filters.get(), key.c_str(), entry.get()) != 0) return nullptr;
  }
  return filters.release();
}

// The location of the newest year, in São Paulo where the source tells
// states apart, in January where it is monthly, with the default filters.
PyObject* ExampleLocation(const sources::DataSource& source, const RequestShape& shape,
                          const sources::SourceMetadata& metadata) {
  // E.g. a monthly state-scoped source whose last year is 2024 asks for year 2024, month 1 and
  // jurisdiction "SP".
  FetchRequest example;
  example.source_id = std::string(metadata.id);
  example.year = metadata.last_year;
  if (shape.monthly) example.month = 1;
  if (shape.jurisdiction == JurisdictionScope::kState) example.jurisdiction = "SP";
  Result<std::string> url = source.primary_url(example);
  // The error becomes a Python exception, so the caller's Put sees nullptr with that exception
  // set.
  if (!url) {
    RaiseCoreError(url.error());
    return nullptr;
  }
  return ToPython(*url);
}

// pyarrow reads the schema from an empty batch through the capsule
// protocol; without pyarrow, each field as a dict.
PyObject* Schema(const sources::DataSource& source) {
  const std::shared_ptr<arrow::Schema> schema = source.schema();
  ObjectRef pyarrow(PyImport_ImportModule("pyarrow"));
  if (pyarrow) {
    auto empty = arrow::RecordBatch::MakeEmpty(schema);
    if (!empty.ok()) {
      RaiseValueError(empty.status().ToString());
      return nullptr;
    }
    ObjectRef wrapper = NewRecordBatchWrapper(WrappedBatch{std::move(*empty), std::nullopt});
    if (!wrapper) return nullptr;
    return PyObject_CallMethod(pyarrow.get(), "schema", "O", wrapper.get());
  }
  // Only a missing pyarrow selects the fallback; any other import error propagates.
  if (!PyErr_ExceptionMatches(PyExc_ImportError)) return nullptr;
  // The pending ImportError must be cleared before the list is built.
  PyErr_Clear();
  ObjectRef fields(PyList_New(0));
  if (!fields) return nullptr;
  // One dict per field, in schema order: name, Arrow type text and nullable flag.
  for (const auto& field : schema->fields()) {
    ObjectRef entry(PyDict_New());
    if (!entry || !Put(entry.get(), "name", Text(field->name())) ||
        !Put(entry.get(), "type", Text(field->type()->ToString())) ||
        !Put(entry.get(), "nullable", ToPython(field->nullable())) || PyList_Append(fields.get(), entry.get()) != 0) {
      return nullptr;
    }
  }
  return fields.release();
}

}  // namespace

ObjectRef DescribeSource(const sources::DataSource& source) {
  const sources::SourceMetadata metadata = source.metadata();
  const RequestShape shape = source.request_shape();
  ObjectRef description(PyDict_New());
  if (!description) return {};
  PyObject* dict = description.get();
  // && stops at the first false, so no later helper runs while an earlier exception is pending; an
  // empty default jurisdiction gives None, borrowed then released so Put owns a new reference.
  const bool filled =
      Put(dict, "id", Text(metadata.id)) && Put(dict, "name", Text(metadata.name)) &&
      Put(dict, "publisher", Text(metadata.publisher)) && Put(dict, "periodicity", Text(metadata.periodicity)) &&
      Put(dict, "spatial_granularity", Text(metadata.spatial_granularity)) &&
      Put(dict, "coverage", CoverageText(metadata.coverage)) &&
      Put(dict, "years", ToPython(std::pair(unsigned{metadata.first_year}, unsigned{metadata.last_year}))) &&
      Put(dict, "monthly", ToPython(shape.monthly)) && Put(dict, "jurisdictions", Jurisdictions(shape, metadata)) &&
      Put(dict, "default_jurisdiction",
          shape.default_jurisdiction.empty() ? ObjectRef::Borrow(Py_None).release()
                                             : Text(shape.default_jurisdiction)) &&
      Put(dict, "extra_filters", Filters(shape)) && Put(dict, "example_location", ExampleLocation(source, shape, metadata)) &&
      Put(dict, "schema", Schema(source));
  // The dict is dropped and the pending Python error is left for the caller.
  if (!filled) return {};
  return description;
}

}  // namespace zelnora::python
