#include "sources/catalog.h"

#include <fmt/format.h>

namespace zelnora::sources::catalog {
namespace {

CoverageArea CoverageOf(const Entry& entry) {
  switch (entry.coverage) {
    case CoverageKind::kCountry: return Country{std::string(entry.coverage_code)};
    case CoverageKind::kProgrammeArea: return ProgrammeArea{std::string(entry.coverage_code)};
    case CoverageKind::kWorldwide: return Worldwide{};
  }
  return Worldwide{};
}

}  // namespace

SourceMetadata Metadata(const Entry& entry) {
  return SourceMetadata{
      .id = entry.id,
      .name = entry.name,
      .publisher = entry.publisher,
      .periodicity = entry.periodicity,
      .spatial_granularity = entry.spatial_granularity,
      .coverage = CoverageOf(entry),
      .first_year = entry.first_year,
      .last_year = entry.last_year,
      .category = entry.category,
  };
}

std::string Url(const LocationTemplate& location, std::string_view path) {
  return fmt::format("{}://{}{}", location.scheme, location.host, path);
}

}  // namespace zelnora::sources::catalog
