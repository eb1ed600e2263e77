#pragma once

#include "arguments.h"
#include "base/error.h"

namespace zelnora::cli {

/// Decodes the input table and writes it in the output format. The output
/// file appears only once it is complete: it is written beside its final
/// name and renamed, so a failure never leaves a truncated table behind.
Status Convert(const Conversion& conversion);

}  // namespace zelnora::cli
