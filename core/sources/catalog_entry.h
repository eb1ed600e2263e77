#pragma once

#include <cstdint>
#include <string_view>

#include "sources/data_source.h"

// How a source describes itself in the catalog, written as data.
namespace zelnora::sources {

/// The area a source covers: a country or a programme area by its code, or
/// the whole world.
struct Coverage {
  enum class Kind : std::uint8_t { kCountry, kProgrammeArea, kWorldwide };

  Kind kind;
  std::string_view code;
};

inline constexpr Coverage kBrazil{Coverage::Kind::kCountry, "BRA"};
inline constexpr Coverage kWorld{Coverage::Kind::kWorldwide, ""};
consteval Coverage ProgrammeAreaOf(std::string_view code) { return {Coverage::Kind::kProgrammeArea, code}; }

struct CatalogEntry {
  std::string_view id;
  std::string_view name;
  std::string_view publisher;
  std::string_view periodicity;
  std::string_view spatial_granularity;
  Coverage coverage;
  std::uint16_t first_year;
  std::uint16_t last_year;
  /// Group code 0 to 6.
  std::uint8_t category;
};

// Publishers named by several sources.
inline constexpr std::string_view kHealthMinistry = "Ministério da Saúde (Brasil)";
inline constexpr std::string_view kDatasusMinistry = "DATASUS / Ministério da Saúde";
inline constexpr std::string_view kIbge = "Instituto Brasileiro de Geografia e Estatística (IBGE)";
inline constexpr std::string_view kInpe = "Instituto Nacional de Pesquisas Espaciais (INPE / MCTI)";

/// The metadata of `entry`, its coverage a fresh copy.
SourceMetadata Metadata(const CatalogEntry& entry);

}  // namespace zelnora::sources
