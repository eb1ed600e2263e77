/*
 * Builds the engine's list of data sources. Each source's table is a constant, and the table's C++
 * type picks, by overload resolution, which class wraps it. A new source therefore needs its table
 * in the list, and a new kind of table also needs an overload here.
 */
#include "sources/catalog.h"

#include "sources/datasus/bps.h"
#include "sources/datasus/cnes.h"
#include "sources/datasus/file_source.h"
#include "sources/datasus/siasus.h"
#include "sources/datasus/sih.h"
#include "sources/datasus/sim.h"
#include "sources/datasus/sinan.h"
#include "sources/datasus/sinasc.h"
#include "sources/datasus/sipni.h"
#include "sources/datasus/siscan.h"
#include "sources/datasus/sisvan.h"
#include "sources/environmental/bdqueimadas.h"
#include "sources/environmental/inmet.h"
#include "sources/environmental/prodes.h"
#include "sources/environmental/sisagua.h"
#include "sources/frame/download_only_source.h"
#include "sources/frame/mapped_source.h"
#include "sources/global/era5.h"
#include "sources/global/ihme_gbd.h"
#include "sources/global/openaq.h"
#include "sources/global/paho_plisa.h"
#include "sources/global/who_gho.h"
#include "sources/global/worldpop.h"
#include "sources/surveys/cadunico.h"
#include "sources/surveys/censo.h"
#include "sources/surveys/munic.h"
#include "sources/surveys/pense.h"
#include "sources/surveys/pnad.h"
#include "sources/surveys/pof.h"

namespace zelnora::sources::catalog {
namespace {

// The class of each kind of table.
std::shared_ptr<const DataSource> SourceOf(const datasus::FileTable& table) {
  // Each call makes a new immutable object built from the table, owned jointly through shared_ptr.
  return std::make_shared<const datasus::FileSource>(table);
}
// Tables of this type are wrapped in MappedSource, and those of DownloadOnlyTable in
// DownloadOnlySource; a table type without an overload does not compile.
std::shared_ptr<const DataSource> SourceOf(const MappedTable& table) {
  return std::make_shared<const MappedSource>(table);
}
std::shared_ptr<const DataSource> SourceOf(const DownloadOnlyTable& table) {
  return std::make_shared<const DownloadOnlySource>(table);
}

}  // namespace

// Every call builds fresh objects, so no list shares sources with an earlier one. The order of the
// list is the order of registration, and moving an entry changes that order.
std::vector<std::shared_ptr<const DataSource>> Sources() {
  return {
      // First batch.
      SourceOf(datasus::kSim),
      SourceOf(datasus::kSinasc),
      SourceOf(datasus::kSih),
      SourceOf(datasus::kSinan),
      SourceOf(datasus::kSiasus),
      SourceOf(datasus::kCnes),
      SourceOf(datasus::kSipni),
      SourceOf(datasus::kSisvan),
      SourceOf(datasus::kSiscan),
      SourceOf(datasus::kBps),
      SourceOf(surveys::kCenso),
      SourceOf(surveys::kPnad),
      SourceOf(surveys::kPof),
      SourceOf(surveys::kPense),
      SourceOf(surveys::kMunic),
      SourceOf(surveys::kCadUnico),
      SourceOf(environmental::kInmet),
      SourceOf(environmental::kBdQueimadas),
      SourceOf(environmental::kProdes),
      SourceOf(environmental::kSisagua),
      // Second batch.
      SourceOf(global::kWhoGho),
      SourceOf(global::kIhmeGbd),
      SourceOf(global::kCopernicusEra5),
      SourceOf(global::kWorldPop),
      SourceOf(global::kPahoPlisa),
      SourceOf(global::kOpenAq),
  };
}

}  // namespace zelnora::sources::catalog
