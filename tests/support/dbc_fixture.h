#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpp/dbf_fixture.h"

namespace zelnora::testing {

/// A DATASUS `.dbc` file holding a DBF table of `fields` with one record
/// per entry of `rows` (the values of the first fields, each padded with
/// spaces; fields past a row's last value are blank), its records
/// compressed with the implode encoder.
std::vector<std::uint8_t> MakeDbcTable(const std::vector<dbf::testing::FieldSpec>& fields,
                                       const std::vector<std::vector<std::string>>& rows);

}  // namespace zelnora::testing
