/*
 * Tests FtpTransport against ScriptedFtpServer, a local server that plays a Dialogue of replies
 * and records each command it reads and each connection it accepts. The file also tests
 * progress-line formatting and the runtime's BlockOn. Most cases edit one step of the default
 * Dialogue, start a server on a free loopback port and download through one shared AsyncRuntime.
 * They then check the payload, the exact error text and how many control connections were opened.
 * The connection count exposes the retry policy: with the default three retries, a transient
 * failure shows four connections and a permanent one shows one.
 */
#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/async_runtime.h"
#include "io/transport/ftp_control.h"
#include "io/transport/ftp_failure.h"
#include "io/transport/ftp_transport.h"
#include "support/memory_transport.h"
#include "support/scripted_ftp_server.h"

namespace zelnora::transport {
namespace {

using namespace std::chrono_literals;
using testing::ControlPeer;
using testing::Dialogue;
using testing::ScriptedFtpServer;

// Every transport error's Display begins with this prefix exactly once. The exact-text comparisons
// below rely on that.
constexpr std::string_view kPrefix = "Erro no cliente de transporte: ";

// Builds the string from the byte range rather than from a C string, so embedded NUL and 0xFF
// bytes take part in the comparison.
std::string Text(const Payload& payload) { return {payload.begin(), payload.end()}; }

// Sends a few bytes, then nothing until the client closes the connection,
// which `closed` (when given) records.
std::function<void(asio::ip::tcp::socket&)> SendThenStall(std::atomic<bool>* closed = nullptr) {
  // The pointer is captured by value, so the caller's atomic must outlive the data connection.
  return [closed](asio::ip::tcp::socket& data) {
    std::error_code ignored;
    // Write errors are ignored because the client may already have closed the data connection.
    asio::write(data, asio::buffer("inicio", 6), ignored);
    ControlPeer::WaitForClose(data);
    if (closed != nullptr) *closed = true;
  };
}

// Sends `slices` times ten bytes, pausing `pause` after each: a slow but
// steady transfer.
std::function<void(asio::ip::tcp::socket&)> SendInSlices(int slices, std::chrono::milliseconds pause) {
  return [slices, pause](asio::ip::tcp::socket& data) {
    // For example, 12 slices with 50ms pauses send 120 bytes over about 600ms, and the line is
    // never silent for longer than one pause.
    for (int slice = 0; slice < slices; ++slice) {
      std::error_code ignored;
      asio::write(data, asio::buffer("0123456789", 10), ignored);
      std::this_thread::sleep_for(pause);
    }
  };
}

class FtpTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = AsyncRuntime::Start(2);
    ASSERT_TRUE(started) << started.error().Display();
    runtime_ = std::move(*started);
  }
  static void TearDownTestSuite() { runtime_.reset(); }

  static FtpSettings Settings(std::uint16_t port) {
    FtpSettings settings;
    settings.default_host = "127.0.0.1";
    settings.port = port;
    // A 3s attempt limit bounds any case that hangs. A 1ms backoff keeps the four-attempt cases
    // fast.
    settings.attempt_timeout = 3s;
    settings.retry_backoff = 1ms;
    return settings;
  }

  static Result<Payload> Download(const FtpSettings& settings, const std::string& url) {
    // A fresh transport per call, so nothing carries over from one download to the next.
    const FtpTransport transport(settings);
    return runtime_->BlockOn(transport.download(url));
  }

  static std::shared_ptr<AsyncRuntime> runtime_;
};

// Out-of-class definition, required because the member is declared static but not inline.
std::shared_ptr<AsyncRuntime> FtpTransportTest::runtime_;

TEST_F(FtpTransportTest, DefaultsAreTheEngineSettings) {
  const FtpSettings defaults;
  // The transport names no host: the engine gives it the sources' one.
  EXPECT_EQ(defaults.default_host, "");
  EXPECT_EQ(defaults.attempt_timeout, 30s);
  EXPECT_EQ(defaults.max_retries, 3u);
  EXPECT_EQ(defaults.port, 21);
  EXPECT_EQ(defaults.retry_backoff, 100ms);
  // 4 << 30 is 4,294,967,296 bytes, 4 GiB. With max_retries 3, a download makes at most four
  // attempts.
  EXPECT_EQ(defaults.max_payload_bytes, std::uint64_t{4} << 30);
}

TEST_F(FtpTransportTest, DownloadsWithTheAnonymousDialogue) {
  Dialogue dialogue;
  // The explicit length 6 keeps the NUL and the bytes after it. Built from the literal alone, the
  // string would stop at "DBC".
  dialogue.send_data = testing::SendAll(std::string("DBC\0\x01\xFF", 6));
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  // Several leading slashes still give a single one after RETR.
  const auto payload = Download(Settings(server.port()), "ftp://127.0.0.1///dados/SIM/DOSP2022.dbc");
  ASSERT_TRUE(payload) << payload.error().Display();
  EXPECT_EQ(Text(*payload), std::string("DBC\0\x01\xFF", 6));
  // Pins the whole command order: login, binary type, size query, passive mode and retrieval, with
  // nothing sent after RETR.
  EXPECT_EQ(server.commands(),
            (std::vector<std::string>{"USER anonymous", "PASS zelnora@example.org", "TYPE I",
                                      "SIZE /dados/SIM/DOSP2022.dbc", "PASV", "RETR /dados/SIM/DOSP2022.dbc"}));
}

TEST_F(FtpTransportTest, UserAcceptedAtOnceSendsNoPass) {
  Dialogue dialogue;
  // A 230 reply to USER already means logged in, so the expected commands below contain no PASS.
  dialogue.user = "230 Entrou sem senha\r\n";
  dialogue.send_data = testing::SendAll("x");
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  // Without a host the default host is used.
  const auto payload = Download(Settings(server.port()), "ftp:///a.dbc");
  ASSERT_TRUE(payload) << payload.error().Display();
  EXPECT_EQ(server.commands(),
            (std::vector<std::string>{"USER anonymous", "TYPE I", "SIZE /a.dbc", "PASV", "RETR /a.dbc"}));
}

TEST_F(FtpTransportTest, MultiLineGreetingIsOneReply) {
  Dialogue dialogue;
  // Lines starting "220-" continue one reply until the line starting "220 " with a space. Taking
  // them as three replies would put every later reply one step out of line.
  dialogue.greeting = "220-Bem-vindo ao servidor\r\n220-Segunda linha\r\n220 Pronto\r\n";
  dialogue.send_data = testing::SendAll("ok");
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  const auto payload = Download(Settings(server.port()), "ftp://127.0.0.1/a");
  ASSERT_TRUE(payload) << payload.error().Display();
  EXPECT_EQ(Text(*payload), "ok");
}

TEST_F(FtpTransportTest, DataGoesToTheControlHostNotTheAdvertisedAddress) {
  Dialogue dialogue;
  dialogue.pasv = [](std::uint16_t port) {
    return "227 Entering Passive Mode (10,0,0,5," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF) +
           ")\r\n";
  };
  dialogue.send_data = testing::SendAll("via host de controle");
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  const auto payload = Download(Settings(server.port()), "ftp://127.0.0.1/a");
  ASSERT_TRUE(payload) << payload.error().Display();
  EXPECT_EQ(Text(*payload), "via host de controle");
}

// A transient failure is retried (four connections); a permanent reply
// (5yz) ends the download at its first attempt. The final error is the last
// attempt's own, with its prefix once.
TEST_F(FtpTransportTest, RejectedStepsAreRetriedOnlyWhenTransient) {
  // Four connections are the first attempt plus the default three retries.
  constexpr int kTransient = 4;
  constexpr int kPermanent = 1;
  // Each case names the step that fails and a change to the default Dialogue. It also gives the
  // message expected after kPrefix and the number of connections expected. The transient cases are
  // the 4yz replies, an empty greeting (shown as code 0) and malformed PASV replies. The permanent
  // ones are the 5yz replies.
  const struct {
    const char* name;
    void (*change)(Dialogue&);
    std::string message;
    int connections;
  } cases[] = {
      {"greeting", [](Dialogue& d) { d.greeting = "421-Muitos usuarios\r\n421 Tente depois\r\n"; },
       "Servidor FTP rejeitou conexão com código 421: 421-Muitos usuarios\r\n421 Tente depois\r\n", kTransient},
      {"closed before greeting", [](Dialogue& d) { d.greeting = ""; },
       "Servidor FTP rejeitou conexão com código 0: ", kTransient},
      {"USER", [](Dialogue& d) { d.user = "530 Sem anonimos\r\n"; },
       "Falha na autenticação FTP (USER) código 530: 530 Sem anonimos\r\n", kPermanent},
      {"PASS", [](Dialogue& d) { d.pass = "530 Senha recusada\r\n"; },
       "Falha na autenticação FTP (PASS) código 530: 530 Senha recusada\r\n", kPermanent},
      {"TYPE I", [](Dialogue& d) { d.type = "504 Tipo nao suportado\r\n"; },
       "Falha ao definir modo binário (TYPE I) código 504: 504 Tipo nao suportado\r\n", kPermanent},
      {"PASV refused", [](Dialogue& d) { d.pasv = [](std::uint16_t) { return std::string("502 Nao\r\n"); }; },
       "Servidor FTP não aceitou comando PASV (código 502): 502 Nao\r\n", kPermanent},
      {"PASV without parentheses",
       [](Dialogue& d) { d.pasv = [](std::uint16_t) { return std::string("227 Passivo 127,0,0,1,4,1\r\n"); }; },
       "Resposta PASV malformada (sem parênteses): 227 Passivo 127,0,0,1,4,1\r\n", kTransient},
      {"PASV without closing parenthesis",
       [](Dialogue& d) { d.pasv = [](std::uint16_t) { return std::string("227 Passivo (127,0,0,1,4,1\r\n"); }; },
       "Resposta PASV malformada (sem fecha parêntese): 227 Passivo (127,0,0,1,4,1\r\n", kTransient},
      {"PASV with five numbers",
       [](Dialogue& d) { d.pasv = [](std::uint16_t) { return std::string("227 Passivo (127,0,0,1,4)\r\n"); }; },
       "Resposta PASV contém menos de 6 números: 227 Passivo (127,0,0,1,4)\r\n", kTransient},
      {"RETR refused for good", [](Dialogue& d) { d.retr = "553 Nome proibido\r\n"; },
       "Servidor FTP rejeitou comando RETR /SIM/DOSP2022.dbc (código 553): 553 Nome proibido\r\n", kPermanent},
      {"RETR busy", [](Dialogue& d) { d.retr = "450 Arquivo ocupado\r\n"; },
       "Servidor FTP rejeitou comando RETR /SIM/DOSP2022.dbc (código 450): 450 Arquivo ocupado\r\n", kTransient},
      {"transfer aborted",
       [](Dialogue& d) {
         d.send_data = testing::SendAll("parcial");
         // The partial data is followed by a 426 completion. A 4yz completion is treated as
         // transient, so the attempt is retried.
         d.completion = "426 Conexao encerrada; transferencia abortada\r\n";
       },
       "Transferência FTP não finalizou com sucesso (código 426): 426 Conexao encerrada; transferencia abortada\r\n",
       kTransient},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    Dialogue dialogue;
    test_case.change(dialogue);
    ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
    // The double slash yields RETR /SIM/DOSP2022.dbc, which is the path the RETR messages quote.
    const auto payload = Download(Settings(server.port()), "ftp://127.0.0.1//SIM/DOSP2022.dbc");
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().kind(), ErrorKind::kTransport);
    EXPECT_EQ(payload.error().Display(), std::string(kPrefix) + test_case.message);
    // Each accepted control connection is one attempt.
    EXPECT_EQ(server.connections(), test_case.connections);
  }
}

// The size a server announces is the size the transfer must have. A server
// that refuses SIZE, whatever its reply, leaves the size unknown.
TEST_F(FtpTransportTest, AnnouncedSizeIsTheSizeOfTheTransfer) {
  const std::string whole(1000, 'r');
  // Each case gives a SIZE reply and the bytes actually sent. An empty failure means the download
  // must succeed with exactly those bytes.
  const struct {
    const char* name;
    std::string size;
    std::string sent;
    std::string failure;  // empty: the download succeeds with what was sent
  } cases[] = {
      {"exact", "213 1000\r\n", whole, ""},
      {"unknown command", "500 'SIZE': command not understood.\r\n", whole.substr(0, 495), ""},
      {"refused for the file", "550 SIZE not allowed.\r\n", whole, ""},
      {"unreadable size", "213 mil\r\n", whole, ""},
      // A server that closes early and still answers 226 has lost rows.
      {"short", "213 1000\r\n", whole.substr(0, 495),
       "Transferência FTP incompleta: o servidor anunciou 1000 bytes, mas a conexão de dados terminou após 495"},
      {"long", "213 1000\r\n", whole + "extra",
       "Transferência FTP maior que o anunciado: o servidor anunciou 1000 bytes e continuou enviando dados"},
      {"empty but announced", "213 1000\r\n", "",
       "Transferência FTP incompleta: o servidor anunciou 1000 bytes, mas a conexão de dados terminou após 0"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    Dialogue dialogue;
    // With a non-213 reply or an unreadable number such as "213 mil", no size is known. In that
    // case, 495 bytes followed by the default completion are accepted as the whole file.
    dialogue.size = test_case.size;
    dialogue.send_data = testing::SendAll(test_case.sent);
    ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
    const auto payload = Download(Settings(server.port()), "ftp://127.0.0.1/dados/a.dbc");
    if (test_case.failure.empty()) {
      ASSERT_TRUE(payload) << payload.error().Display();
      EXPECT_EQ(Text(*payload), test_case.sent);
      // A single connection shows that a successful download makes no further attempt.
      EXPECT_EQ(server.connections(), 1);
      continue;
    }
    // A failed attempt like any other: retried, then reported.
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().Display(), std::string(kPrefix) + test_case.failure);
    EXPECT_EQ(server.connections(), 4);
  }
}

// Bytes past the announced size are never kept: the attempt ends at the
// first of them, without waiting for a server that would send for ever.
TEST_F(FtpTransportTest, EndlessTransferStopsAtTheFirstByteBeyondTheAnnouncedSize) {
  std::atomic<bool> data_closed = false;
  Dialogue dialogue;
  dialogue.size = "213 4\r\n";
  // Writes 64 KiB chunks until a write fails, which can only happen once the client has closed the
  // data connection after exceeding the 4 announced bytes.
  dialogue.send_data = [&data_closed](asio::ip::tcp::socket& data) {
    const std::string chunk(64 * 1024, 'z');
    std::error_code error;
    while (!error) asio::write(data, asio::buffer(chunk), error);
    data_closed = true;
  };
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  FtpSettings settings = Settings(server.port());
  // No retries, so exactly one attempt runs and is checked.
  settings.max_retries = 0;
  const auto payload = Download(settings, "ftp://127.0.0.1/a.dbc");
  ASSERT_FALSE(payload);
  EXPECT_NE(payload.error().Display().find("maior que o anunciado: o servidor anunciou 4 bytes"), std::string::npos);
  // Polls up to 100 times at 10ms, about one second, for the server thread to notice the close.
  for (int wait = 0; wait < 100 && !data_closed; ++wait) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(data_closed);
}

// Without an announced size a download may not grow past the limit (4 GiB
// in the engine), nor may a server announce more.
TEST_F(FtpTransportTest, PayloadLimitBoundsEveryDownload) {
  // Each case gives the SIZE reply, how many bytes are sent and the expected failure, where empty
  // means success. The limit is set to 64 below.
  const struct {
    const char* name;
    std::string size;
    std::size_t sent;
    std::string failure;
  } cases[] = {
      {"unannounced, at the limit", "502 Nao\r\n", 64, ""},
      {"unannounced, past the limit", "502 Nao\r\n", 65,
       "Transferência FTP interrompida: o servidor não anunciou o tamanho do arquivo e enviou mais de 64 bytes, o "
       "limite de um download"},
      {"announced past the limit", "213 65\r\n", 65,
       "O servidor FTP anunciou um arquivo de 65 bytes, acima do limite de 64 bytes de um download"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    Dialogue dialogue;
    dialogue.size = test_case.size;
    dialogue.send_data = testing::SendAll(std::string(test_case.sent, 'p'));
    ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
    FtpSettings settings = Settings(server.port());
    // With a 64-byte limit: 64 unannounced bytes pass, and a 65th unannounced byte fails. An
    // announced 65 fails on the announcement itself, with its own message.
    settings.max_payload_bytes = 64;
    settings.max_retries = 0;
    const auto payload = Download(settings, "ftp://127.0.0.1/a.dbc");
    if (test_case.failure.empty()) {
      ASSERT_TRUE(payload) << payload.error().Display();
      EXPECT_EQ(payload->size(), test_case.sent);
    } else {
      ASSERT_FALSE(payload);
      EXPECT_EQ(payload.error().Display(), std::string(kPrefix) + test_case.failure);
    }
  }
}

// Sources fall back to other file names only when the file does not exist,
// and the engine tells the user so: a 550 to RETR is `NotFound`, naming the
// file, after a single attempt. The in-memory transport of the source tests
// must fail exactly alike.
TEST_F(FtpTransportTest, AMissingFileIsRecognisedAtOnce) {
  Dialogue dialogue;
  dialogue.retr = "550 No such file or directory.\r\n";
  ScriptedFtpServer missing([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  const std::string url = "ftp://127.0.0.1//SINAN/DADOS/PRELIM/DENGBR19.dbc";
  const auto not_found = Download(Settings(missing.port()), url);
  ASSERT_FALSE(not_found);
  EXPECT_TRUE(IsFileNotFound(not_found.error()));
  EXPECT_EQ(not_found.error().Display(),
            "Recurso não encontrado: o servidor não tem o arquivo ftp://127.0.0.1/SINAN/DADOS/PRELIM/DENGBR19.dbc "
            "(resposta: 550 No such file or directory.)");
  // The in-memory transport's FileNotFoundFailure must render identically, so source tests see the
  // same failure as a real server gives.
  EXPECT_EQ(not_found.error().Display(), testing::FileNotFoundFailure(url).Display());
  // One connection despite the default retries: a missing file is not retried.
  EXPECT_EQ(missing.connections(), 1);
}

// Another scheme cannot be fetched over FTP: refused without a connection
// or a retry, and not mistaken for a missing file.
TEST_F(FtpTransportTest, OtherSchemesAreRefusedAtOnce) {
  // Port 1 is never contacted here, since Reaches judges only the URL. A bare path with no scheme
  // counts as reachable.
  const FtpTransport transport(Settings(1));
  EXPECT_FALSE(transport.Reaches("https://fonte.invalid/a.dbc"));
  EXPECT_TRUE(transport.Reaches("ftp://fonte.invalid/a.dbc"));
  EXPECT_TRUE(transport.Reaches("/dissemin/a.dbc"));
  const auto refused = Download(Settings(1), "https://fonte.invalid/a.dbc");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::kTransport);
  // message() is checked for the scheme name alone, without kPrefix.
  EXPECT_NE(refused.error().message().find("usa o protocolo 'https'"), std::string::npos);
}

TEST_F(FtpTransportTest, RetriesFollowTheSetting) {
  Dialogue dialogue;
  dialogue.retr = "450 Ocupado\r\n";
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  FtpSettings settings = Settings(server.port());
  // With max_retries 0, even a transient 450 gives exactly one connection.
  settings.max_retries = 0;
  ASSERT_FALSE(Download(settings, "ftp://127.0.0.1/a"));
  EXPECT_EQ(server.connections(), 1);
}

// A port that nothing listens on: bound, then released.
std::uint16_t ClosedPort() {
  asio::io_context io;
  // Port 0 lets the system pick a free loopback port. The acceptor closes when the function
  // returns, leaving the port with nothing listening.
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

TEST_F(FtpTransportTest, RefusedConnections) {
  const std::uint16_t control_port = ClosedPort();
  const auto control = Download(Settings(control_port), "ftp://127.0.0.1/a");
  ASSERT_FALSE(control);
  // The text names the host and port and explains ECONNREFUSED in words.
  EXPECT_EQ(control.error().Display(), fmt::format("{0}Falha ao conectar canal de controle 127.0.0.1:{1}: "
                                                   "conexão recusada: nada atende nesse endereço e porta (ECONNREFUSED)",
                                                   kPrefix, control_port));

  const std::uint16_t data_port = ClosedPort();
  Dialogue dialogue;
  dialogue.pasv = [data_port](std::uint16_t) {
    // The control dialogue succeeds, but PASV points at a closed loopback port, so only the data
    // connection is refused.
    return "227 (127,0,0,1," + std::to_string(data_port >> 8) + "," + std::to_string(data_port & 0xFF) + ")\r\n";
  };
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  const auto data = Download(Settings(server.port()), "ftp://127.0.0.1/a");
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().Display(), fmt::format("{0}Falha ao conectar canal de dados FTP em 127.0.0.1:{1}: "
                                                "conexão recusada: nada atende nesse endereço e porta (ECONNREFUSED)",
                                                kPrefix, data_port));
}

TEST_F(FtpTransportTest, ResetConnections) {
  // Reset while the client waits for the reply to USER.
  ScriptedFtpServer control_reset([](ControlPeer& peer) {
    peer.Send("220 Pronto\r\n");
    peer.ReadCommand();
    // The server accepts USER, then resets the control connection while the client waits for the
    // reply.
    ControlPeer::Reset(peer.control());
  });
  const auto control = Download(Settings(control_reset.port()), "ftp://127.0.0.1/a");
  ASSERT_FALSE(control);
  EXPECT_EQ(control.error().Display(),
            fmt::format("{0}Erro ao ler canal de controle FTP: conexão interrompida pelo servidor (ECONNRESET)", kPrefix));

  Dialogue dialogue;
  // The data connection is reset at once, before any byte is sent.
  dialogue.send_data = [](asio::ip::tcp::socket& data) { ControlPeer::Reset(data); };
  ScriptedFtpServer data_reset([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  const auto data = Download(Settings(data_reset.port()), "ftp://127.0.0.1/a");
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().Display(),
            fmt::format("{0}Erro durante download de dados FTP: conexão interrompida pelo servidor (ECONNRESET)", kPrefix));
}

TEST_F(FtpTransportTest, FailedCommandWriteIsAnIoError) {
  // The server keeps the control connection open and silent until the client closes it.
  ScriptedFtpServer server([](ControlPeer& peer) { ControlPeer::WaitForClose(peer.control()); });
  // Calls SendCommand directly on a raw socket, bypassing the transport, to test how a failed
  // write is reported.
  const auto written = runtime_->BlockOn([](std::uint16_t port) -> asio::awaitable<Status> {
    asio::ip::tcp::socket control(co_await asio::this_coro::executor);
    std::error_code error;
    control.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    if (error) co_return Fail(CoreError::Io(error));
    // After the local send side is shut down, the write inside SendCommand fails. It must surface
    // as an Io error with the system's text.
    control.shutdown(asio::ip::tcp::socket::shutdown_send, error);
    co_return co_await SendCommand(control, "USER anonymous\r\n");
  }(server.port()));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Display(), "Erro de entrada e saída: Broken pipe (os error 32)");
}

TEST_F(FtpTransportTest, SilentServerTimesOutEveryAttempt) {
  // The server accepts connections but never sends a greeting.
  ScriptedFtpServer server([](ControlPeer& peer) { ControlPeer::WaitForClose(peer.control()); });
  FtpSettings settings = Settings(server.port());
  // A 150ms limit lets all four attempts time out quickly.
  settings.attempt_timeout = 150ms;
  const auto payload = Download(settings, "ftp://127.0.0.1/a");
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().Display(),
            fmt::format("{}Tempo limite (timeout) excedido ao conectar ao servidor FTP '127.0.0.1:{}'. "
                        "O servidor pode estar sobrecarregado ou inacessível.",
                        kPrefix, server.port()));
  EXPECT_EQ(server.connections(), 4);
}

// The limit bounds silence during a transfer, not its length: a slow but
// steady transfer that outlasts the limit several times still succeeds.
TEST_F(FtpTransportTest, SteadyTransferMayOutlastTheLimit) {
  Dialogue dialogue;
  dialogue.send_data = SendInSlices(12, 50ms);
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  FtpSettings settings = Settings(server.port());
  // A 200ms limit, while the transfer takes about 600ms with gaps of at most 50ms.
  settings.attempt_timeout = 200ms;
  const auto payload = Download(settings, "ftp://127.0.0.1/a");
  ASSERT_TRUE(payload) << payload.error().Display();
  EXPECT_EQ(payload->size(), 120u);
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(FtpTransportTest, StalledTransferTimesOut) {
  Dialogue dialogue;
  // Six bytes, then silence, so the attempt limit ends each attempt mid-transfer.
  dialogue.send_data = SendThenStall();
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  FtpSettings settings = Settings(server.port());
  settings.attempt_timeout = 150ms;
  const auto payload = Download(settings, "ftp://127.0.0.1/a");
  ASSERT_FALSE(payload);
  EXPECT_NE(payload.error().Display().find("Tempo limite (timeout) excedido"), std::string::npos);
  EXPECT_EQ(server.connections(), 4);
}

// Cancelling a download whose data has stalled ends it at once: its
// connections close (the server sees them go), no further attempt is made
// although retries remain, and the attempt limit plays no part.
TEST_F(FtpTransportTest, CancellationAbortsAStalledTransferWithoutRetrying) {
  std::atomic<bool> data_closed = false;
  Dialogue dialogue;
  dialogue.send_data = SendThenStall(&data_closed);
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  FtpSettings settings = Settings(server.port());
  settings.attempt_timeout = 60s;
  // A 60s limit and a 10s backoff mean a prompt end can only come from cancellation, not from a
  // timeout or a retry.
  settings.retry_backoff = 10s;
  const FtpTransport transport(settings);
  int checks = 0;
  const auto payload = runtime_->BlockOn(transport.download("ftp://127.0.0.1/dados/a.dbc"),
                                         [&checks] { return ++checks == 3; });
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().Display(), std::string(kPrefix) + "Download de 'ftp://127.0.0.1/dados/a.dbc' cancelado");
  // Three checks shows polling stopped once the predicate had asked to cancel.
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(server.connections(), 1);
  for (int wait = 0; wait < 100 && !data_closed; ++wait) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(data_closed);
}

TEST_F(FtpTransportTest, ObserverFollowsTheTransferToItsEnd) {
  Dialogue dialogue;
  dialogue.size = "213 80\r\n";
  dialogue.send_data = SendInSlices(8, 40ms);
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  FtpSettings settings = Settings(server.port());
  // A 50ms reporting interval over 8 slices 40ms apart, about 320ms in all.
  settings.progress_interval = 50ms;
  std::mutex reports_mutex;
  std::vector<std::pair<DownloadPhase, std::uint64_t>> reports;
  // The lock guards reports, since the observer may run on a runtime thread while the test thread
  // reads reports afterwards.
  settings.observer = [&](const DownloadProgress& progress) {
    // file_name is the last path component, and bytes_total comes from the "213 80" reply.
    EXPECT_EQ(progress.file_name, "DOSP2022.dbc");
    EXPECT_EQ(progress.bytes_total, std::optional<std::uint64_t>(80));
    const std::lock_guard lock(reports_mutex);
    reports.emplace_back(progress.phase, progress.bytes_received);
  };
  const auto payload = Download(settings, "ftp://127.0.0.1/dados/SIM/DOSP2022.dbc");
  ASSERT_TRUE(payload) << payload.error().Display();
  // At least one receiving report, plus the final completed one.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back(), std::make_pair(DownloadPhase::kCompleted, std::uint64_t{80}));
  // Throttled: far fewer reports than reads, amounts never going back.
  EXPECT_LT(reports.size(), 8u);
  for (std::size_t index = 0; index + 1 < reports.size(); ++index) {
    EXPECT_EQ(reports[index].first, DownloadPhase::kReceiving);
    EXPECT_LE(reports[index].second, reports[index + 1].second);
  }
}

// A line left open by an attempt that fails is ended before the retry.
TEST_F(FtpTransportTest, ObserverHearsOfAnAttemptThatFailsMidTransfer) {
  Dialogue dialogue;
  dialogue.send_data = SendThenStall();
  ScriptedFtpServer server([&](ControlPeer& peer) { PlayDialogue(peer, dialogue); });
  FtpSettings settings = Settings(server.port());
  settings.attempt_timeout = 150ms;
  settings.max_retries = 0;
  // A zero interval lets every read be reported, so the first report comes before the stall.
  settings.progress_interval = 0ms;
  std::vector<DownloadPhase> phases;
  settings.observer = [&](const DownloadProgress& progress) { phases.push_back(progress.phase); };
  ASSERT_FALSE(Download(settings, "ftp://127.0.0.1/a.dbc"));
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.front(), DownloadPhase::kReceiving);
  EXPECT_EQ(phases.back(), DownloadPhase::kInterrupted);
}

TEST(DownloadProgressLine, ReadsInPortuguese) {
  const struct {
    DownloadProgress progress;
    std::string line;
  } cases[] = {
      {{"DOSP2022.dbc", 12'345'678, 2s, DownloadPhase::kReceiving, std::nullopt},
       "ℹ [Zelnora] Baixando DOSP2022.dbc: 12,3 MB (6,2 MB/s)"},
      {{"DOSP2022.dbc", 45'600'000, 12'300ms, DownloadPhase::kCompleted, std::nullopt},
       "✓ [Zelnora] DOSP2022.dbc baixado: 45,6 MB em 12,3 s (3,7 MB/s)"},
      {{"PASP2201a.dbc", 512, 0s, DownloadPhase::kReceiving, std::nullopt},
       "ℹ [Zelnora] Baixando PASP2201a.dbc: 512 B (0 B/s)"},
      {{"a.dbc", 1'500, 1s, DownloadPhase::kInterrupted, std::nullopt},
       "⚠ [Zelnora] Download de a.dbc interrompido após 1,5 kB"},
      {{"DOSP2022.dbc", 12'345'678, 2s, DownloadPhase::kReceiving, 45'600'000},
       "ℹ [Zelnora] Baixando DOSP2022.dbc: 12,3 MB de 45,6 MB (6,2 MB/s)"},
  };
  for (const auto& test_case : cases) EXPECT_EQ(FormatProgressLine(test_case.progress), test_case.line);
}

TEST_F(FtpTransportTest, ControlCharactersAreRefusedBeforeConnecting) {
  // The server would play the default dialogue, but zero connections proves each URL is refused
  // before any connection.
  ScriptedFtpServer server([](ControlPeer& peer) { PlayDialogue(peer, Dialogue()); });
  for (const std::string& url : {std::string("ftp://127.0.0.1/a.dbc\r\nDELE b.dbc"),
                                std::string("ftp://127.0.0.1/a.dbc\0b", 23)}) {
    const auto payload = Download(Settings(server.port()), url);
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().Display(),
              std::string(kPrefix) + "URL recusada: contém caracteres de controle (CR, LF ou NUL), que poderiam "
                                     "injetar comandos no servidor FTP");
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(FtpTransportTest, OversizedRepliesEndTheAttempt) {
  const struct {
    const char* name;
    std::string greeting;
    std::string message;
  } cases[] = {
      {"endless line", "220 " + std::string(70 * 1024, 'x'),
       "Linha de resposta do servidor FTP excede o limite de 65536 bytes"},
      {"endless reply",
       [] {
         std::string lines;
         // 1001 continuation lines, one past the 1000-line cap, with no closing line ever sent.
         for (int i = 0; i < 1001; ++i) lines += "220-mais uma linha\r\n";
         return lines;
       }(),
       "Resposta do servidor FTP excede o limite de 1000 linhas"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    ScriptedFtpServer server([&](ControlPeer& peer) {
      // Only the greeting is sent and then nothing, so the size caps alone must end the attempt.
      // The endless line is 71,680 bytes, above the 65,536-byte limit.
      peer.Send(test_case.greeting);
      ControlPeer::WaitForClose(peer.control());
    });
    const auto payload = Download(Settings(server.port()), "ftp://127.0.0.1/a");
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().Display(), std::string(kPrefix) + test_case.message);
  }
}

TEST_F(FtpTransportTest, BlockOnFromAWorkerFailsInsteadOfDeadlocking) {
  const auto nested = runtime_->BlockOn([]() -> asio::awaitable<Result<int>> {
    // The inner BlockOn runs on a worker of the same runtime. It must return a kIo error rather
    // than wait on workers, one of which is the caller itself.
    co_return runtime_->BlockOn([]() -> asio::awaitable<Result<int>> { co_return 1; }());
  }());
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().kind(), ErrorKind::kIo);
}

}  // namespace
}  // namespace zelnora::transport
