#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "sources/data_source.h"

namespace zelnora::sources {

/// The sources of an engine, keyed by id. Filled once while the engine is
/// built, read-only afterwards and shared between fetches.
class SourceRegistry {
 public:
  /// A registry holding every source of the catalog, registered in the
  /// catalog's order.
  static SourceRegistry Build();

  /// Adds `source` under its metadata id; a later source with an id already
  /// present replaces the earlier one.
  void Register(std::shared_ptr<const DataSource> source);

  /// The source registered under exactly `id` (case-sensitive), or a
  /// `NotFound` error "Fonte '{id}' não registrada".
  Result<std::shared_ptr<const DataSource>> Find(std::string_view id) const;

  /// The ids of every registered source, in no guaranteed order.
  std::vector<std::string> ids() const;

  std::size_t size() const noexcept { return sources_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<const DataSource>> sources_;
};

}  // namespace zelnora::sources
