#pragma once

#include <arrow/type_fwd.h>

#include <memory>
#include <vector>

#include "object_ref.h"
#include "python_api.h"

namespace zelnora::python {

// Capsules of the Arrow PyCapsule protocol. Each capsule's pointer is the
// exported C structure itself, alone in its heap block. A consumer takes
// the structure by moving it out and marking the original released (its
// release callback set to null); when the capsule is destroyed, its
// destructor frees the block and releases the structure only if nobody
// took it. Nothing here copies a column buffer: the structures hold
// references to the batch's buffers.

/// A capsule "arrow_schema" with `schema` as a struct type.
/// Null with ValueError "{failure_prefix}{Arrow error}" when export fails.
ObjectRef SchemaCapsule(const arrow::Schema& schema, const char* failure_prefix);

/// A capsule "arrow_array" with the batch as one struct array.
ObjectRef ArrayCapsule(const arrow::RecordBatch& batch, const char* failure_prefix);

/// A capsule "arrow_array_stream" whose stream yields `batches`, of
/// `schema`, in order.
ObjectRef StreamCapsule(std::shared_ptr<arrow::Schema> schema,
                        std::vector<std::shared_ptr<arrow::RecordBatch>> batches, const char* failure_prefix);

/// A capsule "arrow_array_stream" over `reader`, which the stream owns.
ObjectRef ReaderCapsule(std::shared_ptr<arrow::RecordBatchReader> reader, const char* failure_prefix);

}  // namespace zelnora::python
