#include "sources/catalog_sources.h"

#include <iterator>

#include "sources/datasus/datasus_sources.h"

namespace zelnora::sources {
namespace {

using SourceList = std::vector<std::shared_ptr<const DataSource>>;

void Append(SourceList& sources, SourceList family) {
  sources.insert(sources.end(), std::make_move_iterator(family.begin()), std::make_move_iterator(family.end()));
}

}  // namespace

SourceList CatalogSources() {
  SourceList sources;
  // First batch.
  Append(sources, datasus::DatasusSources());
  return sources;
}

}  // namespace zelnora::sources
