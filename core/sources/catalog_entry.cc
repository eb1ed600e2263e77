/*
 * Turns a catalog entry, written as constant views, into SourceMetadata, copying each coverage
 * code into an owned string.
 */
#include "sources/catalog_entry.h"

#include <string>

namespace zelnora::sources {
namespace {

CoverageArea CoverageOf(const Coverage& coverage) {
  switch (coverage.kind) {
    case Coverage::Kind::kCountry: return Country{std::string(coverage.code)};
    case Coverage::Kind::kProgrammeArea: return ProgrammeArea{std::string(coverage.code)};
    // Worldwide carries no code. This break, and any kind value outside the enum, fall through to
    // it below.
    case Coverage::Kind::kWorldwide: break;
  }
  return Worldwide{};
}

}  // namespace

SourceMetadata Metadata(const CatalogEntry& entry) {
  return SourceMetadata{
      .id = entry.id,
      .name = entry.name,
      .publisher = entry.publisher,
      .periodicity = entry.periodicity,
      .spatial_granularity = entry.spatial_granularity,
      .coverage = CoverageOf(entry.coverage),
      .first_year = entry.first_year,
      .last_year = entry.last_year,
      .category = entry.category,
  };
}

}  // namespace zelnora::sources
