/*
 * Registers the catalog source "global.openaq" as a download-only source: it declares a fixed
 * nine-column Arrow schema and builds the download URL from the request. The path template's slots
 * are filled with a country code and then the request's year. MakeGlobalOpenAqSource hands out a
 * new shared instance on each call.
 */
#include <arrow/api.h>
#include <fmt/format.h>

#include <string_view>
#include <variant>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/global/global_sources.h"

namespace zelnora::sources {
namespace {

// The measurements API answers in JSON, which nothing here decodes: the
// download is made and the result is always empty.
class OpenAqSource final : public CatalogSource<"global.openaq", DownloadOnlySource> {
 public:
  // A new schema is built on each call. Its names, types and nullability match kOpenAqFields
  // column for column, so a change to one needs the same change in the other.
  std::shared_ptr<arrow::Schema> schema() const override {
    return arrow::schema({
        NonNullField("measurement_id", arrow::utf8()),
        NonNullField("location_name", arrow::utf8()),
        NonNullField("country_iso3", arrow::utf8()),
        NullableField("h3_index_res8", arrow::uint64()),
        NonNullField("timestamp_utc", rules::UtcSecondsTimestamp()),
        NonNullField("pollutant", arrow::utf8()),
        NonNullField("value_micrograms_m3", arrow::float32()),
        NonNullField("latitude", arrow::float64()),
        NonNullField("longitude", arrow::float64()),
    });
  }

 protected:
  std::string location(const FetchRequest& request) const override {
    const auto* country = std::get_if<Country>(&request.coverage);
    // Only a Country coverage supplies the code; any other coverage alternative gives "BRA".
    const std::string_view code = country ? std::string_view(country->code) : "BRA";
    // The format arguments follow the slot order of the entry's path: the code first, then the
    // year.
    return catalog::Url(kEntry.location, fmt::format(kEntry.location.path, code, request.year));
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeGlobalOpenAqSource() { return std::make_shared<OpenAqSource>(); }

}  // namespace zelnora::sources
