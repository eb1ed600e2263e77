#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelnora {

/// An ISO 3166-1 alpha-3 country code, such as "BRA".
struct Country {
  std::string code;
  bool operator==(const Country&) const = default;
};

/// The area code of an international programme, such as "PAHO_AMRO".
struct ProgrammeArea {
  std::string code;
  bool operator==(const ProgrammeArea&) const = default;
};

/// The whole world.
struct Worldwide {
  bool operator==(const Worldwide&) const = default;
};

/// The geographic area of a dataset or a request.
using CoverageArea = std::variant<Country, ProgrammeArea, Worldwide>;

/// What one fetch asks for. Every source operation reads it; none changes it.
struct FetchRequest {
  /// Always the country "BRA" when the engine builds the request.
  CoverageArea coverage = Country{"BRA"};
  /// Registry key of the source, e.g. "datasus.sim".
  std::string source_id;
  std::uint16_t year = 0;
  /// Reference month, unchecked here: each source interprets it.
  std::optional<std::uint8_t> month;
  /// State (UF) code as the caller gave it; absent means the whole country.
  std::optional<std::string> jurisdiction;
  /// Source-specific parameters ("disease", "type", "exam_type", ...).
  std::map<std::string, std::string> extra_filters;
  /// Municipality codes harmonised to the IBGE's 7 digits, or kept as the
  /// publisher wrote them.
  bool harmonize_ibge = true;
};

/// Switches of the pipeline; sources never see them.
struct FetchOptions {
  /// Latitude and longitude column names for the H3 step.
  std::optional<std::pair<std::string, std::string>> coordinate_columns;
  /// Directory of the snapshot store.
  std::optional<std::string> cache_root;
  /// H3 resolution; the H3 step runs only with `coordinate_columns` too.
  std::optional<std::uint8_t> assign_h3;
  bool enrich_csap = false;
  /// The snapshot store and the cache fallback run only when this is true
  /// and `cache_root` is present.
  bool use_cache = false;
  /// The contingency path's progress lines are written to standard error as
  /// they happen (they are reported as notices in any case).
  bool progress_lines = false;
};

}  // namespace zelnora
