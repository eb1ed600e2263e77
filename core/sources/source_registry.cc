/*
 * Keeps data sources in a hash map keyed by metadata id: Build fills it from the catalog through
 * Register, Find resolves one id or reports NotFound, and ids lists what is held.
 */
#include "sources/source_registry.h"

#include <fmt/format.h>

#include <utility>

#include "sources/catalog.h"

namespace zelnora::sources {

SourceRegistry SourceRegistry::Build() {
  SourceRegistry registry;
  for (auto& source : catalog::Sources()) registry.Register(std::move(source));
  return registry;
}

void SourceRegistry::Register(std::shared_ptr<const DataSource> source) {
  // The id is copied before source is moved into the map, so metadata is read while the pointer is
  // still valid.
  std::string id(source->metadata().id);
  sources_.insert_or_assign(std::move(id), std::move(source));
}

Result<std::shared_ptr<const DataSource>> SourceRegistry::Find(std::string_view id) const {
  auto found = sources_.find(std::string(id));
  if (found == sources_.end()) return Fail(CoreError::NotFound(fmt::format("Fonte '{}' não registrada", id)));
  return found->second;
}

std::vector<std::string> SourceRegistry::ids() const {
  std::vector<std::string> ids;
  ids.reserve(sources_.size());
  // Ids come from each source's metadata and follow the map's iteration order.
  for (const auto& [key, source] : sources_) ids.emplace_back(source->metadata().id);
  return ids;
}

}  // namespace zelnora::sources
