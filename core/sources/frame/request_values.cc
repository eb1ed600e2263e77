/*
 * Reads the request's jurisdiction with a fallback, raw or lower-cased.
 */
#include "sources/frame/request_values.h"

#include "domain/transforms/unicode_text.h"

namespace zelnora::sources {

std::string_view JurisdictionOr(const FetchRequest& request, std::string_view fallback) {
  return request.jurisdiction ? std::string_view(*request.jurisdiction) : fallback;
}

std::string LowerJurisdictionOr(const FetchRequest& request, std::string_view fallback) {
  // Returns an owned string, because the lowered text is new data rather than a view of its input.
  return ToLowerUnicode(JurisdictionOr(request, fallback));
}

}  // namespace zelnora::sources
