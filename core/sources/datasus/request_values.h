#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sources/fetch_request.h"
#include "sources/request_values.h"

// The parts of DATASUS file names taken from a request.
namespace zelnora::sources::datasus {

/// The state (UF) as the caller wrote it, or "BR" for the whole country.
std::string_view Jurisdiction(const FetchRequest& request);

/// The state (UF) upper-cased with full Unicode rules, or "BR".
std::string UpperJurisdiction(const FetchRequest& request);

/// The last two digits of the year, zero-padded ("05" for 2005).
std::string TwoDigitYear(const FetchRequest& request);

/// The month, zero-padded to two digits; January when absent.
std::string TwoDigitMonth(const FetchRequest& request);

/// The `extra_filters` value under `key` (or `fallback`) upper-cased with full Unicode rules.
std::string UpperFilter(const FetchRequest& request, std::string_view key, std::string_view fallback);

/// The two mirrors of a file on the primary DATASUS server: the HTTPS
/// file-transfer portal, then the secondary FTP server, same path.
std::vector<std::string> DatasusMirrors(std::string_view path);

}  // namespace zelnora::sources::datasus
