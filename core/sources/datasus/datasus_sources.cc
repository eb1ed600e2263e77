/*
 * Builds all ten DATASUS sources on each call, one per factory, in catalog order.
 */
#include "sources/datasus/datasus_sources.h"

namespace zelnora::sources::datasus {

std::vector<std::shared_ptr<const DataSource>> DatasusSources() {
  return {MakeSimSource(),    MakeSinascSource(), MakeSihSource(),    MakeSinanSource(),  MakeSiasusSource(),
          MakeCnesSource(),   MakeSipniSource(),  MakeSisvanSource(), MakeSiscanSource(), MakeBpsSource()};
}

}  // namespace zelnora::sources::datasus
