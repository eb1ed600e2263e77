/*
 * Gives every DataSource its default behaviour: no mirror locations, a fetch_into that runs fetch
 * and then hands each batch to a sink, and a payload decoder that buffers every fed byte and calls
 * decode_payload once on Finish. The decoder expects Feed calls first, then one Finish, then
 * TakeBatches and steps.
 */
#include "sources/data_source.h"

#include <utility>

namespace zelnora::sources {
namespace {

// Gathers a payload whole and decodes it once complete, for sources whose
// payloads decode only whole (Parquet, for one).
class WholePayloadDecoder final : public PayloadDecoder {
 public:
  // Holds references to the source, request and infrastructure, so all three must outlive the
  // decoder.
  WholePayloadDecoder(const DataSource& source, const FetchRequest& request, const Infrastructure& infrastructure)
      : source_(source), request_(request), infrastructure_(infrastructure) {}

  Status Feed(std::span<const std::uint8_t> bytes) override {
    payload_.insert(payload_.end(), bytes.begin(), bytes.end());
    return {};
  }

  Status Finish() override {
    auto decoded = source_.decode_payload(payload_, request_, infrastructure_);
    // Swapping with an empty payload frees the buffer's memory rather than only clearing it, and
    // runs before the error check so a failed decode frees it too.
    transport::Payload().swap(payload_);
    if (!decoded) return Fail(std::move(decoded.error()));
    decoded_ = std::move(*decoded);
    return {};
  }

  // Moves the batches out rather than copying them; steps() still copies.
  std::vector<std::shared_ptr<arrow::RecordBatch>> TakeBatches() override { return std::move(decoded_.batches); }
  std::vector<ProcessingStep> steps() const override { return decoded_.steps; }

 private:
  const DataSource& source_;
  const FetchRequest& request_;
  const Infrastructure& infrastructure_;
  transport::Payload payload_;
  DecodedPayload decoded_;
};

}  // namespace

std::vector<std::string> DataSource::mirror_urls(const FetchRequest& /*request*/) const { return {}; }

asio::awaitable<Result<SourceFetch>> DataSource::fetch_into(const FetchRequest& request,
                                                            const Infrastructure& infrastructure,
                                                            BatchSink& sink) const {
  Result<SourceFetch> fetched = co_await fetch(request, infrastructure);
  if (!fetched) co_return fetched;
  for (auto& batch : fetched->batches) {
    // The first refusal stops the loop and returns the sink's error; batches already accepted stay
    // with the sink.
    if (Status accepted = co_await sink.Accept(std::move(batch)); !accepted) co_return Fail(std::move(accepted.error()));
  }
  // The returned SourceFetch keeps its downloads and steps but no batches, since those went to the
  // sink.
  fetched->batches.clear();
  co_return fetched;
}

Result<std::unique_ptr<PayloadDecoder>> DataSource::payload_decoder(const FetchRequest& request,
                                                                    const Infrastructure& infrastructure,
                                                                    PayloadFormat /*format*/) const {
  return std::make_unique<WholePayloadDecoder>(*this, request, infrastructure);
}

}  // namespace zelnora::sources
