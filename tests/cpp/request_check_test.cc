/*
 * Drives CheckRequest through a table of requests against the sources in the built registry. The
 * table covers jurisdiction normalisation, coverage years, months, filter keys and filter values.
 * An accepted case also checks how the request's jurisdiction was rewritten in place. A refused
 * case checks the error kind, a fragment of its message and the message's length.
 */
#include "engine/request_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sources/source_registry.h"

namespace zelnora {
namespace {

// One request and its expected outcome. Trailing fields left out take their defaults, so a refusal
// case leaves used_jurisdiction empty.
struct Case {
  const char* name;
  const char* source_id;
  std::optional<std::string> jurisdiction;
  std::uint16_t year;
  std::optional<std::uint8_t> month;
  std::map<std::string, std::string> filters;
  // Empty: accepted. Otherwise a part of the message.
  std::string refusal;
  // The jurisdiction once accepted.
  std::optional<std::string> used_jurisdiction = std::nullopt;
};

TEST(RequestCheckTest, RequestsAreCheckedAgainstWhatTheSourceReads) {
  // 100 KiB of one letter, 102400 bytes, far beyond the 16 letters a filter value may have. The
  // expected refusal shows the value cut short, ending in an ellipsis, followed by its byte count.
  const std::string huge(100 * 1024, 'D');
  const Case cases[] = {
      {"state trimmed and upper-cased", "datasus.sim", " sp ", 2022, {}, {}, "", "SP"},
      {"whole country", "datasus.sih", "br", 2024, 12, {}, "", "BR"},
      {"no jurisdiction", "datasus.sinan", std::nullopt, 2024, {}, {{"disease", "zika"}}, "", std::nullopt},
      {"unknown state", "datasus.sim", "XX", 2022, {}, {}, "27 UFs"},
      {"IBGE code", "datasus.sim", "35", 2022, {}, {}, "não aceita pela fonte 'datasus.sim'"},
      {"state name", "datasus.sinasc", "São Paulo", 2022, {}, {}, "'São Paulo'"},
      {"path-escaping text", "datasus.sim", "../x", 2022, {}, {}, "27 UFs"},
      {"year before coverage", "datasus.sim", "SP", 1970, {}, {}, "ano 1970 fora da cobertura da fonte 'datasus.sim': os dados vão de 1979 a 2024"},
      {"year after coverage", "datasus.sih", "SP", 2050, 1, {}, "ano 2050 fora da cobertura"},
      {"month 0", "datasus.sih", "SP", 2022, 0, {}, "mês 0 inválido: informe um número de 1 a 12"},
      {"month 13", "datasus.siasus", "SP", 2022, 13, {}, "mês 13 inválido"},
      {"month of a yearly source", "datasus.sim", "SP", 2022, 1, {}, "publica arquivos anuais: não informe month"},
      {"quarterly survey chosen by month", "ibge.pnad", std::nullopt, 2022, 7, {}, ""},
      {"misspelled filter key", "datasus.sinan", "SP", 2022, {}, {{"diseases", "DENG"}}, "filtro 'diseases' não é lido pela fonte 'datasus.sinan' (aceitos: 'disease')"},
      {"filter of a source without any", "datasus.sim", "SP", 2022, {}, {{"disease", "DENG"}}, "esta fonte não aceita nenhum"},
      {"filter read twice by one location", "datasus.cnes", "SP", 2022, 1, {{"type", "PF"}}, "", "SP"},
      {"huge filter value", "datasus.sinan", "SP", 2022, {}, {{"disease", huge}}, "…' (102400 bytes) do filtro 'disease' inválido: use de 1 a 16 letras ASCII"},
      {"filter value with a space", "datasus.sinan", "SP", 2022, {}, {{"disease", "DE NG"}}, "valor 'DE NG' do filtro 'disease' inválido"},
      {"empty filter value", "datasus.siscan", "SP", 2022, {}, {{"exam_type", ""}}, "valor '' do filtro 'exam_type'"},
      {"one file for the country", "datasus.bps", "br", 2022, {}, {}, "", "BR"},
      {"state of a national file", "datasus.bps", "SP", 2022, {}, {}, "não separa seus dados por jurisdição"},
      {"country code", "global.worldpop", "bra", 2020, {}, {}, "", "BRA"},
      {"state where a country is read", "global.worldpop", "SP", 2020, {}, {}, "ISO 3166-1 alfa-3"},
      {"worldwide source", "global.copernicus_era5", "BR", 2020, {}, {}, "não separa seus dados por jurisdição"},
  };
  // Built once for all cases. Each case looks its source up by id, and the double dereference
  // requires that id to be registered.
  const sources::SourceRegistry registry = sources::SourceRegistry::Build();
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    FetchRequest request;
    request.source_id = test_case.source_id;
    request.jurisdiction = test_case.jurisdiction;
    request.year = test_case.year;
    request.month = test_case.month;
    request.extra_filters = test_case.filters;
    // CheckRequest may rewrite request.jurisdiction, for example " sp " to "SP" or "bra" to "BRA".
    // That is why the request is built fresh for every case and compared after the call.
    const Status checked = CheckRequest(**registry.Find(test_case.source_id), request);
    if (test_case.refusal.empty()) {
      ASSERT_TRUE(checked) << checked.error().Display();
      // A case with no jurisdiction, such as datasus.sinan or ibge.pnad without one, must stay
      // unset rather than gain a default.
      EXPECT_EQ(request.jurisdiction, test_case.used_jurisdiction);
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), ErrorKind::kValidation);
    EXPECT_NE(checked.error().message().find(test_case.refusal), std::string::npos) << checked.error().message();
    // Caps the message at 600 bytes, a limit the 102400-byte filter value would break if it were
    // echoed in full.
    EXPECT_LT(checked.error().message().size(), 600u);
  }
}

}  // namespace
}  // namespace zelnora
