#include "sources/request_shape.h"

#include <algorithm>

namespace zelnora::sources {
namespace {

struct FilterMeaning {
  std::string_view key;
  std::string_view meaning;
};

// Every filter key some location reads. A key missing here is described by
// its name alone.
constexpr FilterMeaning kFilterMeanings[] = {
    {"disease", "agravo do SINAN, prefixo do arquivo (por exemplo DENG dengue, CHIK chikungunya, ZIKA zika, "
                "TUBE tuberculose, HANS hanseníase)"},
    {"type", "grupo de arquivos do CNES (por exemplo ST estabelecimentos, PF profissionais, LT leitos, "
             "EQ equipamentos)"},
    {"sub_system", "subsistema do SIA, prefixo do arquivo (por exemplo PA produção ambulatorial, "
                   "AQ quimioterapia, AR radioterapia)"},
    {"exam_type", "tipo de exame do SISCAN, prefixo do arquivo (por exemplo MAM mamografia, CITO citopatológico)"},
    {"indicator", "código de indicador do Observatório Global de Saúde da OMS (por exemplo WHOSIS_000001)"},
};

std::string_view MeaningOf(std::string_view key) {
  for (const FilterMeaning& known : kFilterMeanings) {
    if (known.key == key) return known.meaning;
  }
  return key;
}

}  // namespace

RequestShape ShapeOf(const Location& location) {
  RequestShape shape;
  for (std::size_t i = 0; i < location.value_count; ++i) {
    const RequestValue& value = location.values[i];
    switch (value.kind) {
      case RequestValue::Kind::kMonth:
      case RequestValue::Kind::kQuarter: shape.monthly = true; break;
      case RequestValue::Kind::kJurisdiction:
        // A three-letter fallback ("BRA") marks a source of countries.
        shape.jurisdiction = value.fallback.size() == 3 ? JurisdictionScope::kCountry : JurisdictionScope::kState;
        shape.default_jurisdiction = value.fallback;
        break;
      case RequestValue::Kind::kFilter: {
        // A location may name one filter twice (as a folder and in the file name).
        const bool seen = std::ranges::any_of(shape.filters, [&](const FilterSpec& f) { return f.key == value.key; });
        if (!seen) shape.filters.push_back({value.key, value.fallback, MeaningOf(value.key)});
        break;
      }
      default: break;
    }
  }
  return shape;
}

}  // namespace zelnora::sources
