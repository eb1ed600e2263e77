#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sources/location.h"

// What a source reads from a request, derived from the location template of
// its primary file: a value the location never names cannot change the data
// served, so the engine refuses it rather than ignore it.
namespace zelnora::sources {

/// Which jurisdictions a source tells apart.
enum class JurisdictionScope : std::uint8_t {
  /// None: the source serves one file whatever the jurisdiction.
  kNone,
  /// A Brazilian state by its two-letter code, or "BR" for the whole country.
  kState,
  /// A country by its ISO 3166-1 alpha-3 code.
  kCountry,
};

/// One `extra_filters` key a source reads.
struct FilterSpec {
  std::string_view key;
  std::string_view default_value;
  /// What the value selects, in Portuguese, with common values.
  std::string_view meaning;
};

/// The request values that select a source's data.
struct RequestShape {
  JurisdictionScope jurisdiction = JurisdictionScope::kNone;
  /// The jurisdiction used when the request names none.
  std::string_view default_jurisdiction;
  /// Files are published per month (or per quarter, chosen by month).
  bool monthly = false;
  std::vector<FilterSpec> filters;
};

/// The shape of the requests `location` answers.
RequestShape ShapeOf(const Location& location);

}  // namespace zelnora::sources
