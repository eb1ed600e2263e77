#include <arrow/api.h>

#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"
#include "sources/surveys/ibge_sources.h"

namespace zelnora::sources {
namespace {

// The survey is published as a ZIP archive of fixed-width text files; the
// archive is downloaded but not opened, so the result is always empty.
class PofSource final : public CatalogSource<"ibge.pof", DownloadOnlySource> {
 public:
  std::shared_ptr<arrow::Schema> schema() const override {
    return arrow::schema({
        NonNullField("household_id", arrow::utf8()),
        NonNullField("jurisdiction_code", arrow::utf8()),
        NonNullField("reference_year", arrow::uint16()),
        NonNullField("total_monthly_income", arrow::float64()),
        NonNullField("health_expenditure_total", arrow::float64()),
        NonNullField("medication_expenditure", arrow::float64()),
        NonNullField("health_insurance_expenditure", arrow::float64()),
        NonNullField("catastrophic_expenditure_flag", arrow::boolean()),
    });
  }

 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }
};

}  // namespace

std::shared_ptr<const DataSource> MakeIbgePofSource() { return std::make_shared<PofSource>(); }

}  // namespace zelnora::sources
