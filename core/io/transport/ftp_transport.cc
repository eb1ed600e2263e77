#include "io/transport/ftp_transport.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/buffer.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/cancellation_state.hpp>
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/error.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "io/transport/ftp_control.h"
#include "io/transport/ftp_failure.h"
#include "io/transport/ftp_reply.h"
#include "io/transport/ftp_url.h"
#include "io/system_error_text.h"
#include "io/transport/transfer_buffer.h"

namespace zelnora::transport {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kUserCommand = "USER anonymous\r\n";
// Anonymous FTP asks for the user's e-mail address as password; servers
// only check its shape.
constexpr std::string_view kPassCommand = "PASS zelnora@example.org\r\n";
constexpr std::string_view kTypeCommand = "TYPE I\r\n";
constexpr std::string_view kPasvCommand = "PASV\r\n";
// RFC 959: "Requested action not taken. File unavailable (e.g., file not found, no access)."
constexpr std::uint16_t kFileUnavailable = 550;

// The connections of one attempt, shared with the watchdog that abandons
// them when their deadline passes. Everything runs on one strand, so the
// watchdog never races the attempt.
struct AttemptState {
  explicit AttemptState(const asio::any_io_executor& strand)
      : resolver(strand), control(strand), data(strand), watchdog(strand) {}

  void Abandon() {
    timed_out = true;
    resolver.cancel();
    CloseConnections();
  }

  void Finish() {
    finished = true;
    watchdog.cancel();
    CloseConnections();
  }

  void CloseConnections() {
    std::error_code ignored;
    control.close(ignored);
    data.close(ignored);
  }

  tcp::resolver resolver;
  tcp::socket control;
  tcp::socket data;
  asio::steady_timer watchdog;
  // Moved forward by the attempt as it progresses; the watchdog only acts
  // once the clock has passed the latest value.
  Clock::time_point deadline;
  bool finished = false;
  bool timed_out = false;
  // The server gave a reply that repeating the command cannot change.
  bool permanent = false;
};

// Ends an attempt however it leaves its scope, including by the exception
// a cancelled coroutine throws at its next suspension: its connections
// close and its watchdog stops at once instead of at the deadline.
class FinishOnExit {
 public:
  explicit FinishOnExit(AttemptState& state) : state_(state) {}
  ~FinishOnExit() { state_.Finish(); }
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;

 private:
  AttemptState& state_;
};

// Reports one download to the settings' observer, no more often than the
// settings allow while data flows. A line left open by a failed attempt, or
// by a download abandoned on cancellation, is ended before anything else
// can be written after it.
class ProgressReporter {
 public:
  ProgressReporter(const FtpSettings& settings, std::string_view file_name)
      : settings_(settings), file_name_(file_name) {}
  ~ProgressReporter() { Interrupted(); }
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  void Start(std::optional<std::uint64_t> total) {
    started_ = Clock::now();
    last_report_ = started_;
    bytes_ = 0;
    total_ = total;
  }

  void Received(std::uint64_t bytes) {
    bytes_ = bytes;
    if (!settings_.observer) return;
    const auto now = Clock::now();
    if (now - last_report_ < settings_.progress_interval) return;
    last_report_ = now;
    Report(DownloadPhase::kReceiving);
  }

  void Completed() {
    if (settings_.observer) Report(DownloadPhase::kCompleted);
  }

  void Interrupted() {
    if (line_open_) Report(DownloadPhase::kInterrupted);
  }

 private:
  void Report(DownloadPhase phase) {
    line_open_ = phase == DownloadPhase::kReceiving;
    settings_.observer(DownloadProgress{file_name_, bytes_, Clock::now() - started_, phase, total_});
  }

  const FtpSettings& settings_;
  std::string_view file_name_;
  Clock::time_point started_;
  Clock::time_point last_report_;
  std::uint64_t bytes_ = 0;
  std::optional<std::uint64_t> total_;
  bool line_open_ = false;
};

asio::awaitable<void> Watch(std::shared_ptr<AttemptState> attempt) {
  while (!attempt->finished) {
    attempt->watchdog.expires_at(attempt->deadline);
    std::error_code ignored;
    co_await attempt->watchdog.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    if (attempt->finished) co_return;
    if (Clock::now() >= attempt->deadline) {
      attempt->Abandon();
      co_return;
    }
  }
}

// One attempt: a control connection and the dialogue that retrieves a file.
class Attempt {
 public:
  Attempt(AttemptState& state, const FtpLocation& location, const FtpSettings& settings,
          const std::string& control_address, ProgressReporter& progress)
      : state_(state),
        location_(location),
        settings_(settings),
        control_address_(control_address),
        progress_(progress) {}

  // Connecting and the command exchanges up to the start of the transfer
  // share the time window that starts with the attempt.
  asio::awaitable<Result<Payload>> Run() {
    if (auto connected = co_await ConnectControl(); !connected) co_return Fail(std::move(connected.error()));

    auto greeting = co_await ReadReply(state_.control);
    if (!greeting) co_return Fail(std::move(greeting.error()));
    if (greeting->code != 220) {
      co_return Rejected("Servidor FTP rejeitou conexão com código {}: {}", *greeting);
    }

    auto user = co_await Exchange(kUserCommand);
    if (!user) co_return Fail(std::move(user.error()));
    if (user->code == 331) {
      auto pass = co_await Exchange(kPassCommand);
      if (!pass) co_return Fail(std::move(pass.error()));
      if (pass->code != 230) co_return Rejected("Falha na autenticação FTP (PASS) código {}: {}", *pass);
    } else if (user->code != 230) {
      co_return Rejected("Falha na autenticação FTP (USER) código {}: {}", *user);
    }

    auto type = co_await Exchange(kTypeCommand);
    if (!type) co_return Fail(std::move(type.error()));
    if (type->code != 200) co_return Rejected("Falha ao definir modo binário (TYPE I) código {}: {}", *type);

    // Asked in binary mode, SIZE gives the bytes RETR must deliver; a server
    // that refuses it leaves the size unknown.
    auto size = co_await Exchange(fmt::format("SIZE /{}\r\n", location_.retr_path));
    if (!size) co_return Fail(std::move(size.error()));
    auto received = TransferBuffer::Make(ParseSizeReply(*size), settings_.max_payload_bytes);
    if (!received) co_return Fail(std::move(received.error()));

    auto pasv = co_await Exchange(kPasvCommand);
    if (!pasv) co_return Fail(std::move(pasv.error()));
    if (pasv->code != 227) co_return Rejected("Servidor FTP não aceitou comando PASV (código {}): {}", *pasv);
    const auto data_port = ParsePasvPort(pasv->text);
    if (!data_port) co_return Fail(data_port.error());
    if (auto connected = co_await ConnectData(*data_port); !connected) co_return Fail(std::move(connected.error()));

    auto retr = co_await Exchange(fmt::format("RETR /{}\r\n", location_.retr_path));
    if (!retr) co_return Fail(std::move(retr.error()));
    if (retr->code == kFileUnavailable) {
      state_.permanent = true;
      co_return Fail(FileMissing(fmt::format("ftp://{}/{}", location_.host, location_.retr_path), retr->text));
    }
    if (retr->code != 150 && retr->code != 125) {
      co_return Rejected("Servidor FTP rejeitou comando RETR /{} (código {}): {}", location_.retr_path, *retr);
    }

    progress_.Start(received->announced());
    auto payload = co_await ReceiveData(std::move(*received));
    if (!payload) co_return Fail(std::move(payload.error()));

    // The transfer may have lasted any time; the final reply gets a window
    // of its own.
    Restart();
    auto completion = co_await ReadReply(state_.control);
    if (!completion) co_return Fail(std::move(completion.error()));
    if (completion->code != 226 && completion->code != 250) {
      co_return Rejected("Transferência FTP não finalizou com sucesso (código {}): {}", *completion);
    }
    progress_.Completed();
    co_return std::move(*payload);
  }

 private:
  void Restart() { state_.deadline = Clock::now() + settings_.attempt_timeout; }

  // A reply with an unexpected code ends the attempt; its text is quoted whole.
  std::unexpected<CoreError> Rejected(fmt::format_string<std::uint16_t, const std::string&> message,
                                      const FtpReply& reply) {
    state_.permanent = IsPermanentReply(reply.code);
    return Fail(CoreError::Transport(fmt::format(message, std::uint16_t{reply.code}, reply.text)));
  }
  std::unexpected<CoreError> Rejected(fmt::format_string<const std::string&, std::uint16_t, const std::string&> message,
                                      const std::string& subject, const FtpReply& reply) {
    state_.permanent = IsPermanentReply(reply.code);
    return Fail(CoreError::Transport(fmt::format(message, subject, std::uint16_t{reply.code}, reply.text)));
  }

  asio::awaitable<Result<FtpReply>> Exchange(std::string_view command) {
    if (auto sent = co_await SendCommand(state_.control, command); !sent) co_return Fail(std::move(sent.error()));
    co_return co_await ReadReply(state_.control);
  }

  asio::awaitable<Status> ConnectControl() {
    std::error_code error;
    const auto endpoints =
        co_await state_.resolver.async_resolve(location_.host, std::to_string(settings_.port),
                                               tcp::resolver::numeric_service,
                                               asio::redirect_error(asio::use_awaitable, error));
    if (!error) {
      co_await asio::async_connect(state_.control, endpoints, asio::redirect_error(asio::use_awaitable, error));
    }
    if (error) {
      co_return Fail(CoreError::Transport(
          fmt::format("Falha ao conectar canal de controle {}: {}", control_address_, DescribeSystemError(error))));
    }
    co_return Status();
  }

  // The data connection goes to the very address the control connection
  // reached: the address a server announces in its PASV reply is often a
  // private one behind NAT, and a host name with several addresses could
  // otherwise lead to a different machine than the one that opened the port.
  asio::awaitable<Status> ConnectData(std::uint16_t data_port) {
    std::error_code error;
    const tcp::endpoint control_peer = state_.control.remote_endpoint(error);
    if (!error) {
      co_await state_.data.async_connect(tcp::endpoint(control_peer.address(), data_port),
                                         asio::redirect_error(asio::use_awaitable, error));
    }
    if (error) {
      co_return Fail(CoreError::Transport(fmt::format("Falha ao conectar canal de dados FTP em {}:{}: {}",
                                                      location_.host, data_port, DescribeSystemError(error))));
    }
    co_return Status();
  }

  // Reads until the server closes the data connection, or until the data
  // breaks the size rules of `received`. Large files may take minutes: the
  // attempt only gives up after a whole time window without a single byte
  // arriving.
  asio::awaitable<Result<Payload>> ReceiveData(TransferBuffer received) {
    for (;;) {
      Restart();
      auto space = received.WritableSpace();
      if (!space) co_return Fail(std::move(space.error()));
      std::error_code error;
      const std::size_t count = co_await state_.data.async_read_some(
          asio::buffer(space->data(), space->size()), asio::redirect_error(asio::use_awaitable, error));
      if (auto kept = received.Commit(count); !kept) co_return Fail(std::move(kept.error()));
      progress_.Received(received.size());
      if (error == asio::error::eof) break;
      if (error) {
        co_return Fail(CoreError::Transport(fmt::format("Erro durante download de dados FTP: {}", DescribeSystemError(error))));
      }
    }
    std::error_code ignored;
    state_.data.close(ignored);
    co_return std::move(received).Finish();
  }

  AttemptState& state_;
  const FtpLocation& location_;
  const FtpSettings& settings_;
  const std::string& control_address_;
  ProgressReporter& progress_;
};

std::chrono::milliseconds BackoffBefore(std::uint64_t attempt, std::chrono::milliseconds base) {
  // Doubling stops well before the duration could overflow.
  return base * (std::uint64_t{1} << std::min<std::uint64_t>(attempt, 20));
}

std::string_view FileName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

asio::awaitable<Result<Payload>> DownloadWithRetries(FtpSettings settings, std::string url) {
  const auto location = ParseFtpUrl(url, settings.default_host);
  if (!location) co_return Fail(location.error());
  const std::string control_address = fmt::format("{}:{}", location->host, settings.port);
  const auto strand = co_await asio::this_coro::executor;
  const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
  const auto cancelled = [&cancellation] { return cancellation.cancelled() != asio::cancellation_type::none; };
  ProgressReporter progress(settings, FileName(location->retr_path));

  std::optional<CoreError> last_failure;
  asio::steady_timer pause(strand);
  // A cancelled download makes no further attempt. Cancellation reaches
  // only the operation pending when it arrives, so it is checked again
  // before each pause and each attempt.
  for (std::uint64_t attempt = 0; attempt <= settings.max_retries && !cancelled(); ++attempt) {
    if (attempt >= 1) {
      pause.expires_after(BackoffBefore(attempt, settings.retry_backoff));
      std::error_code ignored;
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      if (cancelled()) break;
    }
    auto state = std::make_shared<AttemptState>(strand);
    state->deadline = Clock::now() + settings.attempt_timeout;
    asio::co_spawn(strand, Watch(state), asio::detached);
    const FinishOnExit finish(*state);
    Attempt dialogue(*state, *location, settings, control_address, progress);
    auto outcome = co_await dialogue.Run();
    if (outcome) co_return outcome;
    progress.Interrupted();
    if (state->permanent) co_return outcome;
    last_failure = state->timed_out
                       ? CoreError::Transport(fmt::format(
                             "Tempo limite (timeout) excedido ao conectar ao servidor FTP '{}'. "
                             "O servidor pode estar sobrecarregado ou inacessível.",
                             control_address))
                       : std::move(outcome.error());
  }
  if (cancelled() || !last_failure) {
    co_return Fail(CoreError::Transport(fmt::format("Download de '{}' cancelado", url)));
  }
  // The last attempt's failure is the download's, kind and text unchanged.
  co_return Fail(std::move(*last_failure));
}

}  // namespace

bool FtpTransport::Reaches(std::string_view url) const {
  const std::string_view scheme = SchemeOf(url);
  return scheme.empty() || IsFtpScheme(scheme);
}

asio::awaitable<Result<Payload>> FtpTransport::download(std::string url) const {
  // The caller's executor may be a multi-threaded pool: a strand of its own
  // serialises this download's sockets with the watchdog that closes them.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // The caller's cancellation is emitted on the caller's executor; it is
  // handed over to the download's strand, because a cancellation slot must
  // only be touched by the thread of execution whose operations it cancels.
  auto forwarded = std::make_shared<asio::cancellation_signal>();
  asio::cancellation_slot caller_slot = (co_await asio::this_coro::cancellation_state).slot();
  if (caller_slot.is_connected()) {
    caller_slot.assign([forwarded, strand](asio::cancellation_type type) {
      asio::post(strand, [forwarded, type] { forwarded->emit(type); });
    });
  }
  try {
    co_return co_await asio::co_spawn(strand, DownloadWithRetries(settings_, std::move(url)),
                                      asio::bind_cancellation_slot(forwarded->slot(), asio::use_awaitable));
  } catch (const std::exception& error) {
    co_return Fail(CoreError::Transport(fmt::format("Falha interna no download FTP: {}", error.what())));
  }
}

}  // namespace zelnora::transport
