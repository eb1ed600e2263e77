#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sources/data_source.h"
#include "sources/hosts.h"

// The catalog of every source the engine knows: its descriptive metadata and
// the template of its primary location, as one table in registration order
// (the first batch, then the global sources). Sources take their metadata
// and location template from here rather than repeating them.
namespace zelnora::sources::catalog {

enum class CoverageKind : std::uint8_t { kCountry, kProgrammeArea, kWorldwide };

/// Where a source's primary file lives: scheme, host and a path whose `{}`
/// slots the source fills with values of the request, left to right.
struct LocationTemplate {
  std::string_view scheme;
  std::string_view host;
  std::string_view path;
};

struct Entry {
  std::string_view id;
  std::string_view name;
  std::string_view publisher;
  std::string_view periodicity;
  std::string_view spatial_granularity;
  CoverageKind coverage;
  /// The country or programme code; empty for worldwide sources.
  std::string_view coverage_code;
  std::uint16_t first_year;
  std::uint16_t last_year;
  std::uint8_t category;
  LocationTemplate location;
};

inline constexpr std::string_view kFtp = "ftp";
inline constexpr std::string_view kHttps = "https";
inline constexpr std::string_view kHttp = "http";

inline constexpr std::string_view kHealthMinistry = "Ministério da Saúde (Brasil)";
inline constexpr std::string_view kDatasusMinistry = "DATASUS / Ministério da Saúde";
inline constexpr std::string_view kIbge = "Instituto Brasileiro de Geografia e Estatística (IBGE)";
inline constexpr std::string_view kInpe = "Instituto Nacional de Pesquisas Espaciais (INPE / MCTI)";

// clang-format off
inline constexpr std::array<Entry, 26> kEntries = {{
    {"datasus.sim", "Sistema de Informações sobre Mortalidade (SIM/DATASUS)", kHealthMinistry,
     "Diária / Anual", "Municipal (IBGE 7 dígitos)", CoverageKind::kCountry, "BRA", 1979, 2024, 1,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/SIM/CID10/DORES/DO{}{}.dbc"}},
    {"datasus.sinasc", "Sistema de Informações sobre Nascidos Vivos (SINASC/DATASUS)", kHealthMinistry,
     "Diária / Anual", "Municipal (IBGE 7 dígitos)", CoverageKind::kCountry, "BRA", 1994, 2024, 1,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/SINASC/1996_/Dados/DNRES/DN{}{}.dbc"}},
    {"datasus.sih", "Sistema de Informações Hospitalares (SIHSUS RD/AIH - DATASUS)", kHealthMinistry,
     "Mensal / Competência", "Municipal (IBGE 7 dígitos)", CoverageKind::kCountry, "BRA", 1998, 2024, 0,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/SIHSUS/200801_/Dados/RD{}"}},
    {"datasus.sinan", "SINAN - Sistema de Informação de Agravos de Notificação", kDatasusMinistry,
     "Diária / Semanal / Mensal", "Município / UF (IBGE)", CoverageKind::kCountry, "BRA", 1998, 2026, 0,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/SINAN/DADOS/PRELIM/{}"}},
    {"datasus.siasus", "SIASUS - Sistema de Informações Ambulatoriais do SUS", kDatasusMinistry,
     "Mensal", "Município / Estabelecimento (CNES)", CoverageKind::kCountry, "BRA", 1994, 2026, 4,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/SIASUS/200801_/Dados/{}"}},
    {"datasus.cnes", "CNES - Cadastro Nacional de Estabelecimentos de Saúde", kDatasusMinistry,
     "Mensal", "Estabelecimento / Município (IBGE)", CoverageKind::kCountry, "BRA", 2005, 2026, 4,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/CNES/200508_/Dados/{}/{}"}},
    {"datasus.sipni", "SI-PNI / RNDS - Sistema de Informações do Programa Nacional de Imunizações",
     "DATASUS / CGPNI / Ministério da Saúde", "Diária / Mensal", "Município / Estabelecimento (CNES)",
     CoverageKind::kCountry, "BRA", 1994, 2026, 1,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/PNI/DADOS/{}"}},
    {"datasus.sisvan", "SISVAN - Sistema de Vigilância Alimentar e Nutricional", "Ministério da Saúde / SAPS",
     "Mensal / Anual", "Município / UBS (IBGE)", CoverageKind::kCountry, "BRA", 2008, 2026, 2,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/SISVAN/DADOS/{}"}},
    {"datasus.siscan", "SISCAN / SISMAMA / SISCOLO - Sistema de Informação do Câncer",
     "INCA / DATASUS / Ministério da Saúde", "Mensal", "Município / Estabelecimento (IBGE)",
     CoverageKind::kCountry, "BRA", 2013, 2026, 0,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/SISCAN/DADOS/{}"}},
    {"datasus.bps", "BPS / CMED - Banco de Preços em Saúde e Fármacos", "Ministério da Saúde / Anvisa",
     "Mensal / Semestral", "Município / Ente Comprador", CoverageKind::kCountry, "BRA", 2000, 2026, 5,
     {kFtp, hosts::kDatasusFtp, "/dissemin/publicos/BPS/DADOS/{}"}},
    {"ibge.censo", "IBGE Censo Demográfico", kIbge, "Decenal", "Setor Censitário / Município (IBGE)",
     CoverageKind::kCountry, "BRA", 1970, 2026, 2,
     {kHttps, hosts::kIbgeDownloads, "/Censos/Censo_Demografico_{}/Resultados/{}"}},
    {"ibge.pnad", "IBGE PNAD Contínua - Pesquisa Nacional por Amostra de Domicílios", kIbge, "Trimestral",
     "Unidade Federativa / Grande Região", CoverageKind::kCountry, "BRA", 2012, 2026, 2,
     {kHttps, hosts::kIbgeDownloads,
      "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/{}/{}"}},
    {"ibge.pof", "Pesquisa de Orçamentos Familiares (POF)", kIbge, "Quinquenal", "Domicílio / UF / Grande Região",
     CoverageKind::kCountry, "BRA", 2002, 2026, 2,
     {kHttps, hosts::kIbgeDownloads, "/Orcamentos_Familiares/POF_{}/Microdados/dados.zip"}},
    {"ibge.pense", "Pesquisa Nacional de Saúde do Escolar (PeNSE)", "IBGE / Ministério da Saúde", "Trienal",
     "Aluno / Escola / Município", CoverageKind::kCountry, "BRA", 2009, 2026, 2,
     {kHttps, hosts::kIbgeDownloads, "/pense/pense_{}/microdados/dados.zip"}},
    {"ibge.munic", "Pesquisa de Informações Básicas Municipais (MUNIC)", kIbge, "Bienal",
     "Município (5570 municípios)", CoverageKind::kCountry, "BRA", 1999, 2026, 4,
     {kHttps, hosts::kIbgeDownloads, "/Perfil_Municipios/MUNIC_{}/Base_de_Dados.zip"}},
    {"mds.cadunico", "CadÚnico - Cadastro Único para Programas Sociais",
     "Ministério do Desenvolvimento e Assistência Social (MDS)", "Mensal", "Município / Família (IBGE)",
     CoverageKind::kCountry, "BRA", 2003, 2026, 2,
     {kHttps, hosts::kFederalOpenData, "/dados/conjuntos-dados/cadunico/{}"}},
    {"environmental.inmet", "INMET - Estações Meteorológicas de Superfície",
     "Instituto Nacional de Meteorologia (INMET / MAPA)", "Horária / Diária",
     "Estação Meteorológica (Coordenadas WGS84)", CoverageKind::kCountry, "BRA", 1961, 2026, 3,
     {kHttps, hosts::kInmetPortal, "/dadoshistoricos/{}.parquet"}},
    {"environmental.bdqueimadas", "BDQueimadas - Focos de Calor e Fumaça por Satélite", kInpe,
     "Diária / Satelital", "Ponto Geográfico (WGS84)", CoverageKind::kCountry, "BRA", 1998, 2026, 3,
     {kHttps, hosts::kInpeQueimadas, "/queimadas/dados-abertos/download/?ano={}&pais=Brasil"}},
    {"environmental.prodes", "Monitoramento de Desmatamento por Satélite (PRODES / INPE)", kInpe, "Anual",
     "Polígonos / Células H3 / Municípios", CoverageKind::kCountry, "BRA", 1988, 2026, 3,
     {kHttp, hosts::kInpeTerraBrasilis, "/download/dataset/prodes-legal-amz/yearly/deforestation_{}.parquet"}},
    {"environmental.sisagua", "SISAGUA - Vigilância da Qualidade da Água para Consumo Humano",
     "Ministério da Saúde / SVSA", "Mensal", "Município / Ponto de Coleta (IBGE)", CoverageKind::kCountry, "BRA",
     2007, 2026, 3,
     {kHttps, hosts::kFederalOpenData, "/dados/conjuntos-dados/sisagua-vigilancia/{}.parquet"}},
    {"global.who_gho", "WHO GHO - Global Health Observatory", "World Health Organization (OMS / WHO)", "Anual",
     "País (ISO 3166-1 alpha-3)", CoverageKind::kProgrammeArea, "WHO_GLOBAL", 1950, 2026, 6,
     {kHttps, hosts::kWhoGhoApi, "/api/{}?$filter=SpatialDimType eq 'COUNTRY' and TimeDim eq {}"}},
    {"global.ihme_gbd", "IHME GBD - Global Burden of Disease Study",
     "Institute for Health Metrics and Evaluation (IHME / Univ. Washington)", "Anual", "País / Estado Subnacional",
     CoverageKind::kProgrammeArea, "IHME_GLOBAL", 1990, 2026, 6,
     {kHttps, hosts::kIhmeGhdx, "/record/ihme-data/gbd-{}-{}.parquet"}},
    {"global.copernicus_era5", "Copernicus ERA5-Land Reanalysis",
     "European Centre for Medium-Range Weather Forecasts (ECMWF)", "Horária / Diária / Mensal",
     "Grade Geodésica 0.1° / H3 Resolução 7", CoverageKind::kWorldwide, "", 1950, 2026, 3,
     {kHttps, hosts::kCopernicusCds, "/api/v2/resources/reanalysis-era5-land-{}.parquet"}},
    {"global.worldpop", "WorldPop - High Resolution Population Mapping", "WorldPop Project / University of Southampton",
     "Anual", "Grade Contínua 100m / H3 Resolução 8", CoverageKind::kWorldwide, "", 2000, 2026, 2,
     {kHttps, hosts::kWorldPopData, "/GIS/Population/Global_2000_2020/{}/{}/{}_ppp_{}.parquet"}},
    {"global.paho_plisa", "PAHO / OPAS PLISA - Plataforma de Informação de Saúde das Américas",
     "Organização Pan-Americana da Saúde (OPAS / PAHO)", "Semanal", "País / Província / Estado (Américas)",
     CoverageKind::kProgrammeArea, "PAHO_AMRO", 2014, 2026, 0,
     {kHttps, hosts::kPahoOpenData, "/plisa/arbovirus/{}/{}.parquet"}},
    {"global.openaq", "OpenAQ Global Air Quality Monitoring", "OpenAQ Community / EPA / EEA", "Horário e Diário",
     "Estação Terrestre / Célula H3 Res 8", CoverageKind::kWorldwide, "", 2015, 2026, 3,
     {kHttps, hosts::kOpenAqApi, "/v2/measurements?country={}&year={}"}},
}};
// clang-format on

/// The entry of `id`. Evaluated while compiling, so a source naming an id
/// the catalog lacks does not build.
consteval const Entry& Find(std::string_view id) {
  for (const Entry& entry : kEntries) {
    if (entry.id == id) return entry;
  }
  throw "source id missing from the catalog";
}

/// The metadata of `entry`, its coverage a fresh copy.
SourceMetadata Metadata(const Entry& entry);

/// The location "scheme://host" followed by `path` (a template already
/// filled in).
std::string Url(const LocationTemplate& location, std::string_view path);

}  // namespace zelnora::sources::catalog
