#pragma once

#include <string>
#include <string_view>

#include "domain/application/fetch_request.h"

namespace zelnora::sources {

/// The request's jurisdiction as given, or `fallback` when it has none.
std::string_view JurisdictionOr(const FetchRequest& request, std::string_view fallback);

/// `JurisdictionOr` lower-cased with the full Unicode mapping, as the file
/// names of the survey and open-data portals are written.
std::string LowerJurisdictionOr(const FetchRequest& request, std::string_view fallback);

}  // namespace zelnora::sources
