/*
 * Turns a Location template into a path or a URL for one request. FormatPath pushes one fmt
 * argument per listed RequestValue, in order, into a dynamic store and formats the path with them,
 * so each `{}` slot and its format spec apply to the matching value. Numbers are pushed as
 * unsigned integers, and texts are pushed as strings after their letter-case mapping. FormatUrl
 * then puts the scheme and host in front of that path.
 */
#include "sources/location.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <variant>

#include "base/unicode_text.h"

namespace zelnora::sources {
namespace {

constexpr unsigned kJanuary = 1;

std::string Cased(std::string_view text, LetterCase letter_case) {
  switch (letter_case) {
    case LetterCase::kUpper: return ToUpperUnicode(text);
    case LetterCase::kLower: return ToLowerUnicode(text);
    case LetterCase::kAsGiven: break;
  }
  return std::string(text);
}

std::string_view TextOf(const RequestValue& value, const FetchRequest& request) {
  switch (value.kind) {
    case RequestValue::Kind::kJurisdiction:
      if (request.jurisdiction) return *request.jurisdiction;
      break;
    case RequestValue::Kind::kFilter:
      // The key is copied into a std::string for the lookup in extra_filters.
      if (const auto found = request.extra_filters.find(std::string(value.key)); found != request.extra_filters.end()) {
        return found->second;
      }
      break;
    case RequestValue::Kind::kCoverageCountry:
      if (const auto* country = std::get_if<Country>(&request.coverage)) return country->code;
      break;
    // Push handles the numeric kinds itself, so only the three text kinds reach this switch.
    default: break;
  }
  return value.fallback;
}

void Push(fmt::dynamic_format_arg_store<fmt::format_context>& arguments, const RequestValue& value,
          const FetchRequest& request) {
  switch (value.kind) {
    case RequestValue::Kind::kYear: return arguments.push_back(unsigned{request.year});
    // Year 2024 pushes 24. A slot needs a spec such as "{:02}" to render 2005 as "05" rather than
    // "5".
    case RequestValue::Kind::kYearOfCentury: return arguments.push_back(unsigned{request.year} % 100);
    case RequestValue::Kind::kMonth:
      return arguments.push_back(request.month ? unsigned{*request.month} : kJanuary);
    case RequestValue::Kind::kQuarter: return arguments.push_back(QuarterOf(request));
    default: return arguments.push_back(Cased(TextOf(value, request), value.letter_case));
  }
}

}  // namespace

std::string FormatPath(const Location& location, const FetchRequest& request) {
  fmt::dynamic_format_arg_store<fmt::format_context> arguments;
  // Entries past value_count are ignored; At keeps that count equal to the path's slot count.
  for (std::size_t i = 0; i < location.value_count; ++i) Push(arguments, location.values[i], request);
  // fmt::vformat throws fmt::format_error when the path has more slots than arguments were pushed.
  return fmt::vformat(location.path, arguments);
}

std::string FormatUrl(const Location& location, const FetchRequest& request) {
  return fmt::format("{}://{}{}", location.scheme, location.host, FormatPath(location, request));
}

unsigned QuarterOf(const FetchRequest& request) {
  if (!request.month) return 1;
  const unsigned month = *request.month;
  // The zero check keeps the unsigned month - 1 from wrapping. Month 0 and month 1 both give 1, 5
  // gives 4 / 3 + 1 = 2, and 12 gives 4.
  return (month == 0 ? 0 : month - 1) / 3 + 1;
}

}  // namespace zelnora::sources
