#include "sources/data_source.h"

namespace zelnora::sources {

std::vector<std::string> DataSource::mirror_urls(const FetchRequest& /*request*/) const { return {}; }

}  // namespace zelnora::sources
