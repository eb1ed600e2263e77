/*
 * Turns the zelnora arguments into one Command alternative. The first word picks the subcommand.
 * "fontes" and "descrever" accept exact argument counts only, while "fetch" takes a source
 * followed by option/value pairs. Helpers split comma lists and expand numeric ranges. Every error
 * ends with a hint to run --ajuda.
 */
#include "command_line.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <optional>
#include <utility>

namespace zelnora::cli {
namespace {

CoreError Usage(std::string message) {
  return CoreError::Validation(fmt::format("{}\nuse zelnora --ajuda para ver as opções.", message));
}

// Empty parts are kept: "SP,,RJ" gives {"SP", "", "RJ"} and "" gives {""}. The parts are views
// into text, which must outlive them.
std::vector<std::string_view> SplitOnComma(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

// Accepts decimal digits only, with no sign, space or trailing character. Values above maximum are
// refused: "13" with maximum 8 gives nullopt.
std::optional<unsigned> Number(std::string_view text, unsigned maximum) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > maximum) return std::nullopt;
  return value;
}

// "2018-2022,2024": every number of each range, in the order written.
template <typename T>
Result<std::vector<T>> NumberList(std::string_view option, std::string_view text) {
  std::vector<T> values;
  for (const std::string_view part : SplitOnComma(text)) {
    // A part with no dash gives first == last. "-5" has an empty first half and is rejected.
    const std::size_t dash = part.find('-');
    const auto first = Number(part.substr(0, dash), std::numeric_limits<T>::max());
    const auto last =
        dash == std::string_view::npos ? first : Number(part.substr(dash + 1), std::numeric_limits<T>::max());
    // Rejects reversed ranges and any single range spanning more than 1000. Duplicates across
    // parts are kept, so "2020,2020" yields 2020 twice.
    if (!first || !last || *last < *first || *last - *first > 1000) {
      return Fail(Usage(fmt::format("valor '{}' inválido em {}: use números ou intervalos (2018-2022) separados por "
                                    "vírgula.",
                                    part, option)));
    }
    // The loop counter is unsigned, wider than T, so value <= last still terminates when last is
    // T's maximum (255 for months).
    for (unsigned value = *first; value <= *last; ++value) values.push_back(static_cast<T>(value));
  }
  return values;
}

}  // namespace

Result<Command> ParseCommand(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return Fail(Usage("informe um comando: fetch, fontes ou descrever."));
  const std::string_view name = arguments.front();
  // Help is recognised only here or among fetch's options.
  if (name == "-h" || name == "--ajuda" || name == "--help") return Command{HelpCommand{}};
  // "fontes" with extra words falls through to the unknown-command error.
  if (name == "fontes" && arguments.size() == 1) return Command{ListSourcesCommand{}};
  if (name == "descrever" && arguments.size() == 2) return Command{DescribeCommand{std::string(arguments[1])}};
  if (name != "fetch") {
    return Fail(Usage(fmt::format("comando '{}' desconhecido ou com argumentos a mais ou a menos.", name)));
  }
  // A source that starts with "-" is treated as missing.
  if (arguments.size() < 2 || arguments[1].starts_with("-")) return Fail(Usage("informe a FONTE do fetch."));

  FetchCommand fetch;
  fetch.source_id = arguments[1];
  bool has_states = false, has_years = false, has_output = false;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    // The only fetch option that takes no value.
    if (option == "--ignorar-ausentes") {
      fetch.skip_missing = true;
      continue;
    }
    if (option == "-h" || option == "--ajuda") return Command{HelpCommand{}};
    // A trailing option without a value fails before its name is checked, even if that name is
    // unknown.
    if (i + 1 == arguments.size()) return Fail(Usage(fmt::format("a opção {} precisa de um valor.", option)));
    // The value is taken as written, even when it starts with "-".
    const std::string_view value = arguments[++i];
    if (option == "--uf") {
      // A repeated --uf replaces the earlier list, and so do repeated --anos and --meses.
      fetch.states.clear();
      for (const std::string_view state : SplitOnComma(value)) fetch.states.emplace_back(state);
      has_states = true;
    } else if (option == "--anos") {
      auto years = NumberList<std::uint16_t>(option, value);
      if (!years) return Fail(std::move(years.error()));
      fetch.years = std::move(*years);
      has_years = true;
    } else if (option == "--meses") {
      auto months = NumberList<std::uint8_t>(option, value);
      if (!months) return Fail(std::move(months.error()));
      fetch.months = std::move(*months);
    } else if (option == "--filtro") {
      const std::size_t equals = value.find('=');
      // The key must be non-empty, but the value may be empty ("disease="). A repeated key keeps
      // its last value.
      if (equals == std::string_view::npos || equals == 0) {
        return Fail(Usage(fmt::format("filtro '{}' inválido: use CHAVE=VALOR.", value)));
      }
      fetch.filters[std::string(value.substr(0, equals))] = std::string(value.substr(equals + 1));
    } else if (option == "--paralelo") {
      const auto parallel = Number(value, 8);
      if (!parallel || *parallel == 0) return Fail(Usage(fmt::format("--paralelo {} inválido: use de 1 a 8.", value)));
      fetch.parallel = *parallel;
    } else if (option == "--saida") {
      fetch.output = value;
      has_output = true;
    } else {
      return Fail(Usage(fmt::format("opção '{}' desconhecida.", option)));
    }
  }
  // --meses, --filtro, --paralelo and --ignorar-ausentes are optional.
  if (!has_states || !has_years || !has_output) return Fail(Usage("fetch precisa de --uf, --anos e --saida."));
  return Command{std::move(fetch)};
}

}  // namespace zelnora::cli
