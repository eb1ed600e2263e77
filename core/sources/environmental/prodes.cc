#include <arrow/api.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/environmental/environmental_sources.h"

namespace zelnora::sources {
namespace {

// The yearly deforestation file is downloaded but not decoded: its polygons
// have no mapping onto these columns yet, so the result is always empty.
class ProdesSource final : public CatalogSource<"environmental.prodes", DownloadOnlySource> {
 public:
  std::shared_ptr<arrow::Schema> schema() const override {
    return arrow::schema({
        NonNullField("polygon_id", arrow::utf8()),
        NonNullField("jurisdiction_code", arrow::utf8()),
        NullableField("h3_index_res8", arrow::uint64()),
        NonNullField("biome_name", arrow::utf8()),
        NonNullField("year", arrow::uint16()),
        NonNullField("deforested_area_sq_km", arrow::float64()),
        NonNullField("latitude", arrow::float64()),
        NonNullField("longitude", arrow::float64()),
    });
  }

 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }
};

}  // namespace

std::shared_ptr<const DataSource> MakeEnvironmentalProdesSource() { return std::make_shared<ProdesSource>(); }

}  // namespace zelnora::sources
