#pragma once

#include "object_ref.h"
#include "python_api.h"
#include "sources/data_source.h"

namespace zelnora::python {

/// What a user needs to ask `source` for data, as a dict: its catalog
/// metadata, whether it is monthly, the jurisdictions and `extra_filters`
/// keys it reads (with defaults and meanings), an example location and its
/// schema (a `pyarrow.Schema`, or a list of field dicts without pyarrow).
/// Nullptr with an error set.
ObjectRef DescribeSource(const sources::DataSource& source);

}  // namespace zelnora::python
