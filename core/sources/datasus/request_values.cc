/*
 * Derives the pieces of DATASUS file names from a FetchRequest, and the download URLs of a
 * finished path. Each source puts these pieces into its own name and then formats the catalog path
 * with that name.
 */
#include "sources/datasus/request_values.h"

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "sources/catalog.h"
#include "sources/hosts.h"

namespace zelnora::sources::datasus {
namespace {

constexpr std::string_view kWholeCountry = "BR";
constexpr unsigned kJanuary = 1;
// The portal serves the FTP tree under this directory.
constexpr std::string_view kPortalRoot = "/transferencia-download-de-arquivos";

}  // namespace

std::string_view Jurisdiction(const FetchRequest& request) { return JurisdictionOr(request, kWholeCountry); }

std::string UpperJurisdiction(const FetchRequest& request) { return ToUpperUnicode(Jurisdiction(request)); }

// Only the last two digits survive before padding: 2005 % 100 is 5, printed "05"; 2024 gives "24".
std::string TwoDigitYear(const FetchRequest& request) { return fmt::format("{:02}", request.year % 100); }

std::string TwoDigitMonth(const FetchRequest& request) {
  // A request without a month counts as January, so it still names a file ending in "01".
  return fmt::format("{:02}", request.month ? unsigned{*request.month} : kJanuary);
}

std::string UpperFilter(const FetchRequest& request, std::string_view key, std::string_view fallback) {
  return ToUpperUnicode(Filter(request, key, fallback));
}

std::vector<std::string> DatasusMirrors(std::string_view path) {
  // Portal first, then FTP. The portal URL puts kPortalRoot in front of the path, so "/x/y.dbc"
  // becomes "/transferencia-download-de-arquivos/x/y.dbc", while the FTP URL keeps the path as it
  // is.
  return {
      catalog::Url({catalog::kHttps, hosts::kDatasusPortal, {}}, fmt::format("{}{}", kPortalRoot, path)),
      catalog::Url({catalog::kFtp, hosts::kDatasusSecondaryFtp, {}}, path),
  };
}

}  // namespace zelnora::sources::datasus
