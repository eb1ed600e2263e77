#include <arrow/api.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/surveys/ibge_sources.h"

namespace zelnora::sources {
namespace {

// The survey is published as a ZIP archive of fixed-width text files; the
// archive is downloaded but not opened, so the result is always empty.
class MunicSource final : public CatalogSource<"ibge.munic", DownloadOnlySource> {
 public:
  std::shared_ptr<arrow::Schema> schema() const override {
    return arrow::schema({
        NonNullField("jurisdiction_code", arrow::utf8()),
        NonNullField("survey_year", arrow::uint16()),
        NonNullField("has_municipal_health_plan", arrow::boolean()),
        NonNullField("has_municipal_health_fund", arrow::boolean()),
        NonNullField("has_health_council", arrow::boolean()),
        NonNullField("emergency_contingency_plan", arrow::boolean()),
        NonNullField("primary_care_teams_count", arrow::uint32()),
    });
  }

 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }
};

}  // namespace

std::shared_ptr<const DataSource> MakeIbgeMunicSource() { return std::make_shared<MunicSource>(); }

}  // namespace zelnora::sources
