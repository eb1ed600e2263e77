#include <arrow/api.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/surveys/ibge_sources.h"

namespace zelnora::sources {
namespace {

// The survey is published as a ZIP archive of fixed-width text files; the
// archive is downloaded but not opened, so the result is always empty.
class PenseSource final : public CatalogSource<"ibge.pense", DownloadOnlySource> {
 public:
  std::shared_ptr<arrow::Schema> schema() const override {
    return arrow::schema({
        NonNullField("student_id", arrow::utf8()),
        NonNullField("school_id", arrow::utf8()),
        NonNullField("jurisdiction_code", arrow::utf8()),
        NonNullField("survey_year", arrow::uint16()),
        NonNullField("age_years", arrow::uint8()),
        NonNullField("sex", arrow::utf8()),
        NonNullField("tobacco_use_past_30d", arrow::boolean()),
        NonNullField("alcohol_use_past_30d", arrow::boolean()),
        NonNullField("physical_activity_minutes_weekly", arrow::uint16()),
        NonNullField("soda_consumption_daily", arrow::boolean()),
    });
  }

 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }
};

}  // namespace

std::shared_ptr<const DataSource> MakeIbgePenseSource() { return std::make_shared<PenseSource>(); }

}  // namespace zelnora::sources
