/*
 * Defines the drinking-water sample source from its catalog row, with a year-based location. Its
 * column rules map each sample's fields to typed output columns, writing fixed fallback values
 * where a field is missing.
 */
#include "sources/environmental/environmental_sources.h"
#include "sources/frame/catalog_source.h"
#include "sources/frame/framed_source.h"

namespace zelnora::sources {
namespace {

using namespace rules;

class SisaguaSource final : public CatalogSource<"environmental.sisagua", MappedSource> {
 protected:
  std::string location(const FetchRequest& request) const override { return YearLocation(request); }

  std::vector<ColumnRule> columns() const override {
    // sample_id tries ID_AMOSTRA, then NU_AMOSTRA, and generates a WATER_ id when both are empty.
    // Both coliform flags default to false, so a sample without them reads as not detected.
    return {
        RowId("sample_id", {"ID_AMOSTRA", "NU_AMOSTRA"}, "WATER_"),
        Date("collection_date", "DT_COLETA"),
        Municipality("municipality_code", {"CO_IBGE_MUNICIPIO"}),
        Text("water_supply_system_id", {"CO_SISTEMA_ABASTECIMENTO"}, "SAA01"),
        Text("sampling_point_type", {"TP_PONTO_COLETA"}, "REDE_DISTRIBUICAO"),
        Flag("total_coliforms_detected", {"ST_COLIFORMES_TOTAIS"}, false),
        Flag("escherichia_coli_detected", {"ST_E_COLI"}, false),
        F32OrNull("free_residual_chlorine_mg_l", {"VL_CLORO_RESIDUAL"}),
        F32OrNull("turbidity_ntu", {"VL_TURBIDEZ"}),
        F32OrNull("fluoride_mg_l", {"VL_FLUORETO"}),
    };
  }
};

}  // namespace

std::shared_ptr<const DataSource> MakeEnvironmentalSisaguaSource() { return std::make_shared<SisaguaSource>(); }

}  // namespace zelnora::sources
