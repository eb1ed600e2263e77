#include "fetch_stream.h"

#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <asio/experimental/as_tuple.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "arrow_capsules.h"
#include "callable.h"
#include "engine/streaming_fetch.h"
#include "errors.h"
#include "fetch_warnings.h"
#include "heap_types.h"
#include "native_object.h"

namespace zelnora::python {
namespace {

PyTypeObject* g_type = nullptr;

using BatchPointer = std::shared_ptr<arrow::RecordBatch>;
using Channel = asio::experimental::concurrent_channel<void(asio::error_code, BatchPointer)>;

// Batches decoded ahead of the reader: memory holds these, the one being
// decoded and the one the reader has.
constexpr std::size_t kBatchesAhead = 2;

// What the fetch and its reader share: the batches on their way, then the
// fetch's report; a null batch marks the end.
struct Hand {
  Hand(asio::any_io_executor executor)
      : channel(executor, kBatchesAhead), strand(asio::make_strand(executor)) {}

  Channel channel;
  asio::strand<asio::any_io_executor> strand;
  asio::cancellation_signal cancellation;
  std::mutex mutex;
  std::optional<FetchReport> report;
};

// Hands the fetch's batches to the channel, waiting while it is full.
class ChannelSink final : public sources::BatchSink {
 public:
  explicit ChannelSink(std::shared_ptr<Hand> hand) : hand_(std::move(hand)) {}

  asio::awaitable<Status> Accept(BatchPointer batch) override {
    auto [error] = co_await hand_->channel.async_send(asio::error_code(), std::move(batch),
                                                      asio::experimental::as_tuple(asio::use_awaitable));
    if (error) co_return Fail(CoreError::Transport("leitura do stream encerrada antes do fim da busca"));
    co_return Status();
  }

 private:
  std::shared_ptr<Hand> hand_;
};

asio::awaitable<void> Produce(std::shared_ptr<Hand> hand, std::shared_ptr<const EngineCore> core,
                              FetchRequest request, FetchOptions options) {
  ChannelSink sink(hand);
  FetchReport report = co_await RunStreamingFetch(std::move(core), std::move(request), std::move(options), sink);
  {
    const std::lock_guard lock(hand->mutex);
    hand->report = std::move(report);
  }
  co_await hand->channel.async_send(asio::error_code(), nullptr, asio::experimental::as_tuple(asio::use_awaitable));
}

asio::awaitable<Result<BatchPointer>> Receive(std::shared_ptr<Hand> hand) {
  auto [error, batch] = co_await hand->channel.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return Fail(CoreError::Transport("a busca terminou sem entregar o fim do stream"));
  co_return std::move(batch);
}

// Asked while a read waits on the thread that started the stream (where
// Python runs its signal handlers): a handler that raises (Ctrl-C) stops
// the fetch. Consumers may read without the interpreter lock, so the check
// takes it. Other threads (a consumer's own workers) are not asked: one of
// them taking the lock could wait on a thread that waits on it.
class InterruptionCheck {
 public:
  InterruptionCheck() : thread_(std::this_thread::get_id()) {}

  bool operator()() const {
    if (std::this_thread::get_id() != thread_) return false;
    const PyGILState_STATE state = PyGILState_Ensure();
    const bool interrupted = PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return interrupted;
  }

 private:
  std::thread::id thread_;
};

// Reads a running fetch's batches in order, as they are decoded. Dropping
// the reader cancels the fetch.
class FetchReader final : public arrow::RecordBatchReader {
 public:
  /// Whether a batch was handed out: from then on the rows are not all
  /// there to read again.
  bool started() const noexcept { return started_; }

  FetchReader(std::shared_ptr<AsyncRuntime> runtime, std::shared_ptr<Hand> hand,
              std::shared_ptr<arrow::Schema> source_schema)
      : runtime_(std::move(runtime)), hand_(std::move(hand)), source_schema_(std::move(source_schema)) {}

  ~FetchReader() override {
    hand_->channel.close();
    asio::post(hand_->strand, [hand = hand_] { hand->cancellation.emit(asio::cancellation_type::terminal); });
  }

  // The schema of the batches, which the chosen steps may have widened:
  // that of the first batch, waited for. A fetch that fails before it
  // tells the source's schema; reading then reports the failure.
  std::shared_ptr<arrow::Schema> schema() const override {
    if (!first_ && !outcome_) const_cast<FetchReader*>(this)->Pull();
    return first_ ? first_->schema() : source_schema_;
  }

  arrow::Status ReadNext(BatchPointer* batch) override {
    if (!first_ && !outcome_) Pull();
    if (first_) {
      *batch = std::exchange(first_, nullptr);
      started_ = true;
      return arrow::Status::OK();
    }
    *batch = nullptr;
    return *outcome_;
  }

 private:
  // Waits for the next batch into `first_`, or the end into `outcome_`.
  void Pull() {
    Result<BatchPointer> next = runtime_->BlockOn(Receive(hand_), interrupted_);
    if (!next) {
      outcome_ = arrow::Status::Cancelled(next.error().Display());
    } else if (*next) {
      first_ = std::move(*next);
    } else {
      outcome_ = Finish();
    }
  }

  // The end of the fetch: its warnings, then its failure if it failed, as
  // the consumer's ValueError.
  arrow::Status Finish() {
    const std::lock_guard lock(hand_->mutex);
    if (!hand_->report->notices.empty()) {
      const PyGILState_STATE state = PyGILState_Ensure();
      const bool issued = IssueNotices(hand_->report->notices);
      if (!issued) PyErr_Clear();
      PyGILState_Release(state);
      if (!issued) return arrow::Status::Invalid("um aviso da busca foi transformado em erro pelos filtros de warnings");
    }
    if (!hand_->report->outcome) return arrow::Status::Invalid(hand_->report->outcome.error().Display());
    return arrow::Status::OK();
  }

  std::shared_ptr<AsyncRuntime> runtime_;
  std::shared_ptr<Hand> hand_;
  std::shared_ptr<arrow::Schema> source_schema_;
  AsyncRuntime::InterruptionCheck interrupted_ = InterruptionCheck();
  BatchPointer first_;
  bool started_ = false;
  std::optional<arrow::Status> outcome_;
};

// One export of a stream: reads the fetch's reader, which lives on while
// any export or the stream object does. A consumer may export once to read
// the schema and again to read the batches (DuckDB does).
class ReaderView final : public arrow::RecordBatchReader {
 public:
  explicit ReaderView(std::shared_ptr<FetchReader> reader) : reader_(std::move(reader)) {}
  std::shared_ptr<arrow::Schema> schema() const override { return reader_->schema(); }
  arrow::Status ReadNext(BatchPointer* batch) override { return reader_->ReadNext(batch); }

 private:
  std::shared_ptr<FetchReader> reader_;
};

// The native value of a `RecordBatchStream`: the fetch's reader.
struct StreamHandle {
  std::shared_ptr<FetchReader> reader;
};

PyObject* ArrowCStream(PyObject* self, PyObject* args, PyObject* kwargs) {
  static constexpr Parameter kParameters[] = {{"requested_schema"}};
  return InvokeMethod<AnyObject>(self, g_type, {"RecordBatchStream.__arrow_c_stream__()", kParameters}, args,
                                 kwargs, [](PyObject* receiver, AnyObject) -> ObjectRef {
                                   const StreamHandle& handle = NativeOf<StreamHandle>(receiver);
                                   if (handle.reader->started()) {
                                     RaiseValueError(
                                         "Este stream já foi lido: cada busca é lida uma única vez; chame "
                                         "Engine.stream() de novo para ler os dados outra vez");
                                     return {};
                                   }
                                   return ReaderCapsule(std::make_shared<ReaderView>(handle.reader),
                                                        "Falha ao gerar stream FFI: ");
                                 });
}

PyMethodDef g_methods[] = {
    {"__arrow_c_stream__", WithKeywords(&ArrowCStream), METH_VARARGS | METH_KEYWORDS,
     "__arrow_c_stream__($self, requested_schema=None)\n--\n\n"
     "Protocolo Arrow PyCapsule: Retorna um stream ('arrow_array_stream') que entrega os lotes à medida que são "
     "decodificados. Os lotes são lidos uma única vez."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_doc, const_cast<char*>("Lotes de uma busca entregues à medida que são baixados e decodificados, "
                                  "pelo protocolo Arrow PyCapsule (pyarrow, polars, DuckDB).")},
    {Py_tp_new, reinterpret_cast<void*>(&RefuseConstruction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&DeallocNativeObject<StreamHandle>)},
    {Py_tp_methods, g_methods},
    {0, nullptr},
};

PyType_Spec g_spec = {"zelnora.RecordBatchStream", sizeof(NativeObject<StreamHandle>), 0, Py_TPFLAGS_DEFAULT,
                      g_slots};

}  // namespace

bool AddRecordBatchStreamClass(PyObject* module) {
  g_type = AddHeapType(module, &g_spec);
  return g_type != nullptr;
}

ObjectRef StartStreamingFetch(const EngineState& engine, FetchRequest request, const FetchSwitches& switches) {
  auto source = engine.core->registry.Find(request.source_id);
  if (!source) {
    RaiseCoreError(source.error());
    return {};
  }
  auto hand = std::make_shared<Hand>(engine.runtime->executor());
  // A fetch that ends by an exception (memory exhausted) sends no end
  // marker: closing the channel tells the reader.
  asio::co_spawn(hand->strand, Produce(hand, engine.core, std::move(request), FetchOptionsFor(engine, switches)),
                 asio::bind_cancellation_slot(hand->cancellation.slot(), [hand](std::exception_ptr failure) {
                   if (failure) hand->channel.close();
                 }));
  auto reader = std::make_shared<FetchReader>(engine.runtime, hand, (*source)->schema());
  return NewNativeObject(g_type, StreamHandle{std::move(reader)});
}

}  // namespace zelnora::python
