/*
 * Exposes read_file() to Python. Invoke parses the single path argument, ReadPublisherTable reads
 * the local table, and its batches come back in a RecordBatchWrapper whose second member is left
 * empty. A read failure is raised as the matching Python exception.
 */
#include "file_functions.h"

#include <string>
#include <utility>

#include "callable.h"
#include "engine/local_table.h"
#include "errors.h"
#include "record_batch_wrapper.h"

namespace zelnora::python {
namespace {

PyObject* ReadFile(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"path", true}};
  return Invoke<std::string>({"read_file()", kParameters}, args, kwargs, [](const std::string& path) -> ObjectRef {
    auto batches = ReadPublisherTable(path);
    if (!batches) {
      // An empty reference with the exception set is the failure result.
      RaiseCoreError(batches.error());
      return {};
    }
    return NewRecordBatchWrapper(WrappedBatch{std::move(*batches), {}});
  });
}

}  // namespace

const PyMethodDef kReadFile = {
    "read_file", WithKeywords(&ReadFile), METH_VARARGS | METH_KEYWORDS,
    "read_file(path)\n--\n\n"
    "Lê um arquivo .dbc ou .dbf local, aos blocos, com as colunas do publicador (a tabela que zelnora-convert "
    "grava), e retorna um RecordBatchWrapper."};

}  // namespace zelnora::python
