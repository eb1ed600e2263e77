/*
 * Reads a request's jurisdiction and extra filters, using the caller's fallback when a value is
 * absent; the lower-cased jurisdiction builds on the plain one.
 */
#include "sources/request_values.h"

#include "base/unicode_text.h"

namespace zelnora::sources {

std::string_view JurisdictionOr(const FetchRequest& request, std::string_view fallback) {
  return request.jurisdiction ? std::string_view(*request.jurisdiction) : fallback;
}

std::string LowerJurisdictionOr(const FetchRequest& request, std::string_view fallback) {
  return ToLowerUnicode(JurisdictionOr(request, fallback));
}

std::string_view Filter(const FetchRequest& request, std::string_view key, std::string_view fallback) {
  // The returned view borrows from the request's map or from fallback, so it must not outlive
  // either.
  const auto found = request.extra_filters.find(std::string(key));
  return found == request.extra_filters.end() ? fallback : std::string_view(found->second);
}

}  // namespace zelnora::sources
