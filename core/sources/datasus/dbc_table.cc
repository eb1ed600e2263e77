#include "sources/datasus/dbc_table.h"

#include <arrow/record_batch.h>

#include <utility>
#include <vector>

#include "codecs/blast/dbc_decompressor.h"
#include "codecs/dbf/reader.h"
#include "sources/decoding.h"
#include "sources/row_accessors.h"

namespace zelnora::sources::datasus {
namespace {

// Every DATASUS source unpacks with the same three fixed Huffman tables: the
// decompressor is built once, on first use, and shared (it is immutable).
Result<const blast::DbcDecompressor*> SharedDecompressor() {
  static const Result<blast::DbcDecompressor> decompressor = blast::DbcDecompressor::Make();
  if (!decompressor) return Fail(decompressor.error());
  return &*decompressor;
}

}  // namespace

Result<DecodedPayload> DecodeDbc(std::span<const std::uint8_t> dbc, std::string_view source_id,
                                 const CanonicalTable& mapping, std::int64_t first_row) {
  auto decompressor = SharedDecompressor();
  if (!decompressor) return Fail(std::move(decompressor.error()));
  DecodedPayload decoded;
  auto dbf = (*decompressor)->Decompress(dbc);
  if (!dbf) return Fail(std::move(dbf.error()));
  decoded.steps.push_back({"dbc_decompress", {{"input_bytes", dbc.size()}, {"output_bytes", dbf->size()}}});

  auto raw = dbf::ReadDbf(*dbf);
  if (!raw) return Fail(std::move(raw.error()));
  // The DBF bytes are no longer needed once decoded.
  std::vector<std::uint8_t>().swap(*dbf);
  decoded.steps.push_back(TableDecodeStep("dbf_decode", (*raw)->num_rows(), (*raw)->num_columns()));

  auto batch = MapTable(DecodedTable(*raw), mapping, first_row);
  if (!batch) return Fail(std::move(batch.error()));
  decoded.steps.push_back(MappingStep(source_id, (*batch)->num_rows(), (*batch)->num_columns()));
  decoded.batches.push_back(std::move(*batch));
  return decoded;
}

}  // namespace zelnora::sources::datasus
