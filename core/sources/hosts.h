#pragma once

#include <string_view>

// Every remote host the catalog names, in one place. Locations are built as
// scheme, "://", one of these hosts, then the source's path.
namespace zelnora::sources::hosts {

/// The primary DATASUS public FTP server.
inline constexpr std::string_view kDatasusFtp = "ftp.datasus.gov.br";
/// The secondary DATASUS public FTP server (second mirror of SIM and SIH).
inline constexpr std::string_view kDatasusSecondaryFtp = "ftp2.datasus.gov.br";
/// The DATASUS HTTPS file-transfer portal (first mirror of SIM and SIH).
inline constexpr std::string_view kDatasusPortal = "datasus.saude.gov.br";

// The remaining hosts, of the survey, environmental and global sources.
inline constexpr std::string_view kIbgeDownloads = "ftp.ibge.gov.br";
inline constexpr std::string_view kFederalOpenData = "dados.gov.br";
inline constexpr std::string_view kInmetPortal = "portal.inmet.gov.br";
inline constexpr std::string_view kInpeQueimadas = "queimadas.dgi.inpe.br";
inline constexpr std::string_view kInpeTerraBrasilis = "terrabrasilis.dpi.inpe.br";
inline constexpr std::string_view kWhoGhoApi = "ghoapi.azureedge.net";
inline constexpr std::string_view kIhmeGhdx = "ghdx.healthdata.org";
inline constexpr std::string_view kCopernicusCds = "cds.climate.copernicus.eu";
inline constexpr std::string_view kWorldPopData = "data.worldpop.org";
inline constexpr std::string_view kPahoOpenData = "opendata.paho.org";
inline constexpr std::string_view kOpenAqApi = "api.openaq.org";

}  // namespace zelnora::sources::hosts
