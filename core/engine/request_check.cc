/*
 * Checks a fetch request against one source's metadata and request shape, in a fixed order:
 * jurisdiction, then year, then month, then extra filters. Only the first failure is returned and
 * later checks are skipped. The jurisdiction check is the only step that changes the request: on
 * success it writes back the canonical code. Error messages are in Portuguese and quote user input
 * through Quoted so that any text stays short.
 */
#include "engine/request_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "base/ascii.h"
#include "base/unicode_text.h"

namespace zelnora {
namespace {

using sources::JurisdictionScope;
using sources::RequestShape;

// Holds the 27 codes spelled out in kStateChoices plus "BR". std::ranges::find compares
// string_view contents, so the upper-cased std::string code matches by value.
constexpr std::array<std::string_view, 28> kStates = {
    "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
    "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO", "BR"};
// Written out by hand for the error message. A change to kStates must be repeated here, or the
// message will list the wrong choices.
constexpr std::string_view kStateChoices =
    "a sigla de uma das 27 UFs (AC, AL, AM, AP, BA, CE, DF, ES, GO, MA, MG, MS, MT, PA, PB, PE, PI, PR, RJ, RN, "
    "RO, RR, RS, SC, SE, SP, TO) ou \"BR\" para o país inteiro";
// Both IsFilterValue and the filter error message read this bound, so the limit and its
// description cannot drift apart.
constexpr std::size_t kMaxFilterValue = 16;
// A value quoted back to the user is cut here: the message must stay
// readable whatever was passed.
constexpr std::size_t kMaxQuoted = 40;

// Texts of at most kMaxQuoted bytes come back whole in quotes. Longer ones are cut, then get an
// ellipsis and their full byte count; a 100-byte ASCII text gives its first 40 bytes followed by
// "…' (100 bytes)".
std::string Quoted(std::string_view text) {
  if (text.size() <= kMaxQuoted) return fmt::format("'{}'", text);
  // text[cut] is the first byte dropped, and it is in range because text is longer than
  // kMaxQuoted. For example, if a two-byte character sits at bytes 39 and 40, cut falls back to 39
  // and the whole character is dropped.
  std::size_t cut = kMaxQuoted;
  // Never split a UTF-8 sequence: back up over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("'{}…' ({} bytes)", text.substr(0, cut), text.size());
}

// Returns true for empty text, since all_of over an empty range holds.
bool AllAsciiLetters(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return IsAsciiLetter(c); });
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

// An absent jurisdiction passes untouched. For example, " sp " is trimmed and upper-cased to "SP",
// but "são paulo" is not all ASCII letters, so it keeps its case and fails the state check.
Status CheckJurisdiction(const sources::SourceMetadata& metadata, const RequestShape& shape,
                         std::optional<std::string>& jurisdiction) {
  if (!jurisdiction) return {};
  // The copy keeps the original for the messages and keeps `trimmed` valid after `jurisdiction` is
  // overwritten at the end.
  const std::string given = *jurisdiction;
  const std::string_view trimmed = TrimUnicodeWhiteSpace(given);
  const std::string code = AllAsciiLetters(trimmed) ? UpperAscii(trimmed) : std::string(trimmed);
  // Each case either breaks, meaning accepted, or returns a failure. Only accepted codes reach the
  // write-back below.
  switch (shape.jurisdiction) {
    case JurisdictionScope::kState:
      if (code.size() == 2 && std::ranges::find(kStates, code) != kStates.end()) break;
      return Fail(CoreError::Validation(fmt::format(
          "jurisdição {} não aceita pela fonte '{}': use {}. Códigos IBGE (\"35\") e nomes (\"São Paulo\") não "
          "são aceitos.",
          Quoted(given), metadata.id, kStateChoices)));
    case JurisdictionScope::kCountry:
      // Any three ASCII letters pass, so "bra" becomes "BRA". The code is not looked up in any
      // list of countries.
      if (code.size() == 3 && AllAsciiLetters(code)) break;
      return Fail(CoreError::Validation(
          fmt::format("jurisdição {} não aceita pela fonte '{}': use o código ISO 3166-1 alfa-3 de um país (por "
                      "exemplo \"BRA\").",
                      Quoted(given), metadata.id)));
    case JurisdictionScope::kNone:
      // One file covers the whole country: naming the country asks for
      // exactly what is served.
      if (code == "BR" && std::holds_alternative<Country>(metadata.coverage)) break;
      // Every other value fails here, including state codes, and so does "BR" when coverage does
      // not hold a Country.
      return Fail(CoreError::Validation(
          fmt::format("a fonte '{}' não separa seus dados por jurisdição (um arquivo cobre toda a área): omita "
                      "jurisdiction (recebido {}).",
                      metadata.id, Quoted(given))));
  }
  // Writes back the canonical form; for example, " rj" is stored as "RJ".
  jurisdiction = code;
  return {};
}

// Both ends are inclusive: first_year and last_year themselves pass.
Status CheckYear(const sources::SourceMetadata& metadata, std::uint16_t year) {
  if (year >= metadata.first_year && year <= metadata.last_year) return {};
  return Fail(CoreError::Validation(fmt::format("ano {} fora da cobertura da fonte '{}': os dados vão de {} a {}.",
                                                year, metadata.id, metadata.first_year, metadata.last_year)));
}

Status CheckMonth(const sources::SourceMetadata& metadata, const RequestShape& shape,
                  std::optional<std::uint8_t> month) {
  if (!month) return {};
  // The range is checked before the source's shape, so month 13 sent to a source of yearly files
  // is reported as an invalid month.
  if (*month < 1 || *month > 12) {
    return Fail(CoreError::Validation(fmt::format("mês {} inválido: informe um número de 1 a 12.", *month)));
  }
  if (!shape.monthly) {
    return Fail(CoreError::Validation(fmt::format(
        "a fonte '{}' publica arquivos anuais: não informe month (recebido {}).", metadata.id, *month)));
  }
  return {};
}

// Builds the tail of the unknown-filter message in the order of shape.filters, with separators
// chosen by comparing addresses with the first element. Keys a and b give "aceitos: 'a', 'b'".
std::string FilterKeys(const RequestShape& shape) {
  if (shape.filters.empty()) return "esta fonte não aceita nenhum";
  std::string keys = "aceitos: ";
  for (const auto& filter : shape.filters) {
    if (&filter != &shape.filters.front()) keys += ", ";
    keys += fmt::format("'{}'", filter.key);
  }
  return keys;
}

// Accepts 1 to kMaxFilterValue bytes, each an ASCII letter, digit or underscore. An empty value
// fails.
bool IsFilterValue(std::string_view value) {
  return !value.empty() && value.size() <= kMaxFilterValue &&
         std::ranges::all_of(value, [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; });
}

Status CheckFilters(const sources::SourceMetadata& metadata, const RequestShape& shape,
                    const std::map<std::string, std::string>& filters) {
  // std::map iterates in key order, so when several filters are bad, the lowest key is reported. A
  // key is checked before its value.
  for (const auto& [key, value] : filters) {
    const bool read = std::ranges::any_of(shape.filters, [&](const auto& filter) { return filter.key == key; });
    if (!read) {
      return Fail(CoreError::Validation(fmt::format("filtro {} não é lido pela fonte '{}' ({}).", Quoted(key),
                                                    metadata.id, FilterKeys(shape))));
    }
    if (!IsFilterValue(value)) {
      return Fail(CoreError::Validation(fmt::format(
          "valor {} do filtro '{}' inválido: use de 1 a {} letras ASCII, dígitos ou \"_\".", Quoted(value), key,
          kMaxFilterValue)));
    }
  }
  return {};
}

}  // namespace

// Metadata and shape are read once and shared by all checks. Because the jurisdiction check runs
// first and rewrites request.jurisdiction, a request that then fails on year, month or filters is
// left with its jurisdiction already normalised.
Status CheckRequest(const sources::DataSource& source, FetchRequest& request) {
  const sources::SourceMetadata metadata = source.metadata();
  const RequestShape shape = source.request_shape();
  if (Status valid = CheckJurisdiction(metadata, shape, request.jurisdiction); !valid) return valid;
  if (Status valid = CheckYear(metadata, request.year); !valid) return valid;
  if (Status valid = CheckMonth(metadata, shape, request.month); !valid) return valid;
  return CheckFilters(metadata, shape, request.extra_filters);
}

}  // namespace zelnora
