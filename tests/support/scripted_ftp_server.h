#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelnora::testing {

/// The server side of one control connection, driven with blocking calls
/// from a script. Errors are ignored: the client under test reports them.
class ControlPeer {
 public:
  ControlPeer(asio::io_context& io, asio::ip::tcp::socket control, std::function<void(std::string)> record);

  void Send(std::string_view text);
  /// The next command line without its line end; empty once the client closed.
  std::string ReadCommand();
  /// Opens a listener for the data connection on loopback; returns its port.
  std::uint16_t ListenForData();
  asio::ip::tcp::socket AcceptData();
  /// Blocks until the client closes `socket` (or it fails).
  static void WaitForClose(asio::ip::tcp::socket& socket);
  /// Closes `socket` with a TCP reset instead of an orderly shutdown.
  static void Reset(asio::ip::tcp::socket& socket);

  asio::ip::tcp::socket& control() { return control_; }

 private:
  asio::io_context& io_;
  asio::ip::tcp::socket control_;
  asio::ip::tcp::acceptor data_listener_;
  std::string pending_;
  std::function<void(std::string)> record_;
};

/// A loopback FTP server that runs `script` for every control connection,
/// one connection at a time, on its own thread. It does what real servers
/// will not do on demand: odd replies, silence, resets.
class ScriptedFtpServer {
 public:
  using Script = std::function<void(ControlPeer&)>;

  explicit ScriptedFtpServer(Script script);
  ~ScriptedFtpServer();

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }
  /// Every command received, in order, across connections.
  std::vector<std::string> commands() const;

 private:
  void Serve();

  Script script_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex commands_mutex_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

/// The replies of a well-behaved server; a test changes the one it needs.
struct Dialogue {
  std::string greeting = "220 Servidor de teste pronto\r\n";
  std::string user = "331 Envie a senha\r\n";
  std::string pass = "230 Acesso anonimo concedido\r\n";
  std::string type = "200 Modo binario\r\n";
  /// The reply to SIZE; by default the server knows no such command, so
  /// the client learns no size.
  std::string size = "502 Comando nao implementado\r\n";
  /// The PASV reply for the port of the data listener.
  std::function<std::string(std::uint16_t)> pasv = [](std::uint16_t port) {
    return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF) +
           ").\r\n";
  };
  std::string retr = "150 Abrindo conexao de dados\r\n";
  /// Writes the file on the data connection; the dialogue closes it after.
  std::function<void(asio::ip::tcp::socket&)> send_data;
  std::string completion = "226 Transferencia completa\r\n";
};

/// Plays `dialogue`, stopping where a reply ends the client's attempt.
void PlayDialogue(ControlPeer& peer, const Dialogue& dialogue);

/// A `send_data` that writes `content` at once.
std::function<void(asio::ip::tcp::socket&)> SendAll(std::string content);

}  // namespace zelnora::testing
