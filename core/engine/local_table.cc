/*
 * Reads a table file from disk in two ways. ReadPublisherTable picks a stream by the file's
 * extension and collects what it emits in KeptBatches. ReadSourceTable finds the source in the
 * registry and runs its payload decoder over the file's blocks, hashing and counting the bytes as
 * it goes. It then records the file and the decoder's steps in a ProvenanceTrail, which becomes
 * the manifest.
 */
#include "engine/local_table.h"

#include <arrow/record_batch.h>

#include <chrono>
#include <iterator>
#include <string>
#include <utility>

#include "base/sha256.h"
#include "codecs/table_stream.h"
#include "engine/provenance_trail.h"
#include "io/file_blocks.h"
#include "sources/data_source.h"

namespace zelnora {
namespace {

// Keeps every batch it is given, in order.
class KeptBatches final : public dbf::RecordBatchSink {
 public:
  Status Accept(std::shared_ptr<arrow::RecordBatch> batch) override {
    batches.push_back(std::move(batch));
    return {};
  }
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
};

}  // namespace

Result<std::vector<std::shared_ptr<arrow::RecordBatch>>> ReadPublisherTable(const std::filesystem::path& path) {
  Result<TableFormat> format = TableFormatOf(path);
  if (!format) return Fail(std::move(format.error()));
  KeptBatches kept;
  // The stream gets `kept` as its sink, so `kept` must outlive every Feed and Finish call below,
  // and the batches it hands on end up in `kept.batches`.
  auto table = TableStream::Make(*format, kept);
  if (!table) return Fail(std::move(table.error()));
  if (Status read = ReadFileBlocks(path, [&table](auto block) { return (*table)->Feed(block); }); !read) {
    return Fail(std::move(read.error()));
  }
  // Finish runs only after every block has been fed. If it fails, the batches already kept are
  // dropped along with the result.
  if (Status finished = (*table)->Finish(); !finished) return Fail(std::move(finished.error()));
  return std::move(kept.batches);
}

Result<FetchOutcome> ReadSourceTable(const EngineCore& core, const std::filesystem::path& path,
                                     std::string_view source_id) {
  Result<std::shared_ptr<const sources::DataSource>> source = core.registry.Find(std::string(source_id));
  if (!source) return Fail(std::move(source.error()));
  Result<TableFormat> format = TableFormatOf(path);
  if (!format) return Fail(std::move(format.error()));
  // The file stands for a download of the source's whole default request.
  FetchRequest request;
  request.source_id = std::string(source_id);
  // A .dbf path selects the DBF payload format, so a source that publishes .dbc files can be read
  // from its unpacked table; any other extension is decoded as published.
  auto decoder = (*source)->payload_decoder(
      request, core.infrastructure,
      *format == TableFormat::kDbf ? sources::PayloadFormat::kDbf : sources::PayloadFormat::kAsPublished);
  if (!decoder) return Fail(std::move(decoder.error()));

  Sha256Stream digest;
  std::uint64_t size = 0;
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  // Each block is hashed, counted and fed in one pass, so the SHA-256 and size describe exactly
  // the bytes decoded. Batches are drained after every block, which keeps them in file order.
  const Status read = ReadFileBlocks(path, [&](std::span<const std::uint8_t> block) -> Status {
    digest.Update(block);
    size += block.size();
    if (Status fed = (*decoder)->Feed(block); !fed) return fed;
    std::ranges::move((*decoder)->TakeBatches(), std::back_inserter(batches));
    return {};
  });
  if (!read) return Fail(std::move(read.error()));
  if (Status finished = (*decoder)->Finish(); !finished) return Fail(std::move(finished.error()));
  // Drains whatever batches Finish released, placing them after those taken block by block.
  std::ranges::move((*decoder)->TakeBatches(), std::back_inserter(batches));

  ProvenanceTrail trail;
  trail.AddDownload({FileUri(std::filesystem::absolute(path)), digest.FinishHex(), std::chrono::system_clock::now(),
                     size},
                    "local_file");
  trail.AddSteps((*decoder)->steps());
  // The manifest request carries only the source id; its other fields stay empty.
  Result<FairManifest> manifest = std::move(trail).ToManifest(ManifestRequest{std::string(source_id), {}, {}, {}, {}});
  if (!manifest) return Fail(std::move(manifest.error()));
  return FetchOutcome{std::move(batches), std::move(*manifest)};
}

}  // namespace zelnora
