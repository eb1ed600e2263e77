#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "sources/catalog.h"
#include "sources/request_values.h"

namespace zelnora::sources {

/// A source id written as a template argument.
template <std::size_t N>
struct SourceId {
  char text[N];

  // Implicit, so that a string literal names the source.
  consteval SourceId(const char (&id)[N]) { std::copy_n(id, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

/// A source of the frame `Shape` described by its catalog row `kId`: the
/// row gives its metadata and the template of its location.
template <SourceId kId, typename Shape>
class CatalogSource : public Shape {
 public:
  SourceMetadata metadata() const final { return catalog::Metadata(kEntry); }

 protected:
  static constexpr const catalog::Entry& kEntry = catalog::Find(kId.view());

  /// The location of a source whose path takes the year alone.
  static std::string YearLocation(const FetchRequest& request) {
    return catalog::Url(kEntry.location, fmt::format(kEntry.location.path, request.year));
  }

  /// The location of a source whose path takes the year, then the
  /// jurisdiction as given (the country code BRA when there is none).
  static std::string YearCountryLocation(const FetchRequest& request) {
    return catalog::Url(kEntry.location,
                        fmt::format(kEntry.location.path, request.year, JurisdictionOr(request, "BRA")));
  }
};

}  // namespace zelnora::sources
