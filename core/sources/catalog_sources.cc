#include "sources/catalog_sources.h"

namespace zelnora::sources {

std::vector<std::shared_ptr<const DataSource>> CatalogSources() {
  std::vector<std::shared_ptr<const DataSource>> sources;
  return sources;
}

}  // namespace zelnora::sources
