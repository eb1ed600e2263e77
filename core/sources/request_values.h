#pragma once

#include <string>
#include <string_view>

#include "sources/fetch_request.h"

// Values every source reads from a request the same way.
namespace zelnora::sources {

/// The request's jurisdiction as given, or `fallback` when it has none.
std::string_view JurisdictionOr(const FetchRequest& request, std::string_view fallback);

/// `JurisdictionOr` lower-cased with the full Unicode mapping, as the file
/// names of the survey and open-data portals are written.
std::string LowerJurisdictionOr(const FetchRequest& request, std::string_view fallback);

/// The `extra_filters` value under exactly `key`, or `fallback`.
std::string_view Filter(const FetchRequest& request, std::string_view key, std::string_view fallback);

}  // namespace zelnora::sources
