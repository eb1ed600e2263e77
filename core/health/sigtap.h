#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace zelnora::sigtap {

/// The hierarchical parts of a ten-digit SIGTAP procedure code
/// (GG SS FF PPP D).
struct ProcedureCode {
  std::uint8_t group;
  std::uint8_t subgroup;
  std::uint8_t form_of_organisation;
  std::uint16_t procedure;
  std::uint8_t check_digit;
};

/// Splits a SIGTAP code into its parts. Only ASCII digits count, so
/// separators as in "03.05.01.010-7" are allowed; exactly ten digits must be
/// found. The check digit is returned as written, not verified.
Result<ProcedureCode> ParseCode(std::string_view code);

/// Whether the code (separators allowed) is a renal replacement therapy.
bool IsDialysisProcedure(std::string_view code);

/// Whether the code (separators allowed) is a limb amputation.
bool IsAmputationProcedure(std::string_view code);

}  // namespace zelnora::sigtap
