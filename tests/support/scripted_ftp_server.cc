/*
 * Runs a scripted FTP server on loopback. A background thread accepts control connections one at a
 * time and hands each one to the script through a ControlPeer, whose blocking calls send replies,
 * read commands and open a passive data listener. Every command read goes through a callback that
 * appends it to a mutex-guarded list shared across connections. PlayDialogue walks through login,
 * TYPE, SIZE, PASV and RETR, and stops at the first reply that ends the client's attempt.
 */
#include "support/scripted_ftp_server.h"

#include <asio/buffer.hpp>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/socket_base.hpp>
#include <asio/write.hpp>

#include <system_error>
#include <utility>

namespace zelnora::testing {

using asio::ip::tcp;

ControlPeer::ControlPeer(asio::io_context& io, tcp::socket control, std::function<void(std::string)> record)
    : io_(io), control_(std::move(control)), data_listener_(io), record_(std::move(record)) {}

void ControlPeer::Send(std::string_view text) {
  std::error_code ignored;
  asio::write(control_, asio::buffer(text.data(), text.size()), ignored);
}

std::string ControlPeer::ReadCommand() {
  std::error_code error;
  for (;;) {
    // Commands are split on CRLF. Bytes after the first line stay in pending_, so two commands
    // that arrive in one read are returned by two calls.
    if (const auto end = pending_.find("\r\n"); end != std::string::npos) {
      std::string command = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      record_(command);
      return command;
    }
    char chunk[512];
    const std::size_t received = control_.read_some(asio::buffer(chunk), error);
    // A read error, including the client closing, yields an empty string; a partial line left in
    // pending_ is not returned.
    if (error) return {};
    pending_.append(chunk, received);
  }
}

std::uint16_t ControlPeer::ListenForData() {
  std::error_code ignored;
  data_listener_.open(tcp::v4(), ignored);
  // Port 0 lets the system pick a free port, which local_endpoint then reports.
  data_listener_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ignored);
  data_listener_.listen(asio::socket_base::max_listen_connections, ignored);
  return data_listener_.local_endpoint(ignored).port();
}

tcp::socket ControlPeer::AcceptData() {
  tcp::socket data(io_);
  std::error_code ignored;
  data_listener_.accept(data, ignored);
  return data;
}

void ControlPeer::WaitForClose(tcp::socket& socket) {
  char chunk[512];
  std::error_code error;
  while (!error) socket.read_some(asio::buffer(chunk), error);
}

void ControlPeer::Reset(tcp::socket& socket) {
  std::error_code ignored;
  // Lingering with a zero timeout makes close send a reset instead of a FIN.
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

ScriptedFtpServer::ScriptedFtpServer(Script script)
    : script_(std::move(script)), acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { Serve(); });
}

ScriptedFtpServer::~ScriptedFtpServer() {
  // This is set before the wake-up connection, so Serve sees it when accept returns and exits
  // instead of running the script.
  stopping_ = true;
  // Wakes the blocking accept with a connection of our own.
  tcp::socket wake(io_);
  std::error_code ignored;
  wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_), ignored);
  thread_.join();
}

std::vector<std::string> ScriptedFtpServer::commands() const {
  std::lock_guard lock(commands_mutex_);
  return commands_;
}

void ScriptedFtpServer::Serve() {
  for (;;) {
    tcp::socket control(io_);
    std::error_code error;
    acceptor_.accept(control, error);
    if (stopping_ || error) return;
    ++connections_;
    ControlPeer peer(io_, std::move(control), [this](std::string command) {
      std::lock_guard lock(commands_mutex_);
      commands_.push_back(std::move(command));
    });
    // The script runs on the server thread, and the next accept waits until it returns. The peer's
    // sockets close when it goes out of scope at the end of the iteration.
    script_(peer);
  }
}

namespace {

bool StartsWith(std::string_view reply, std::string_view code) { return reply.starts_with(code); }

}  // namespace

void PlayDialogue(ControlPeer& peer, const Dialogue& dialogue) {
  peer.Send(dialogue.greeting);
  // Replies are matched by their code prefix; any greeting other than 220 ends the dialogue.
  if (!StartsWith(dialogue.greeting, "220")) return;
  peer.ReadCommand();  // USER
  peer.Send(dialogue.user);
  // A 331 reply is followed by PASS, a 230 skips it, and any other reply ends the dialogue.
  if (StartsWith(dialogue.user, "331")) {
    peer.ReadCommand();  // PASS
    peer.Send(dialogue.pass);
    if (!StartsWith(dialogue.pass, "230")) return;
  } else if (!StartsWith(dialogue.user, "230")) {
    return;
  }
  peer.ReadCommand();  // TYPE I
  peer.Send(dialogue.type);
  if (!StartsWith(dialogue.type, "200")) return;
  peer.ReadCommand();  // SIZE
  // The SIZE reply is not checked; the dialogue goes on to PASV whatever it says.
  peer.Send(dialogue.size);
  peer.ReadCommand();  // PASV
  const std::uint16_t data_port = peer.ListenForData();
  // For data port 50000 the reply carries 195,80, because 50000 >> 8 is 195 and 50000 & 0xFF is
  // 80.
  peer.Send(dialogue.pasv(data_port));
  // The client connects for data before sending RETR; a client that gave
  // up on the PASV reply closes instead, and the dialogue ends here.
  if (peer.ReadCommand().empty()) return;
  peer.Send(dialogue.retr);
  // Both 150 and 125 are accepted as the start of a transfer.
  if (!StartsWith(dialogue.retr, "150") && !StartsWith(dialogue.retr, "125")) return;
  tcp::socket data = peer.AcceptData();
  if (dialogue.send_data) dialogue.send_data(data);
  std::error_code ignored;
  // Closing the data socket marks the end of the file for the client before the completion reply
  // is sent.
  data.close(ignored);
  peer.Send(dialogue.completion);
  // The control connection stays open until the client closes it, so the next connection is not
  // accepted before then.
  ControlPeer::WaitForClose(peer.control());
}

std::function<void(tcp::socket&)> SendAll(std::string content) {
  return [content = std::move(content)](tcp::socket& data) {
    std::error_code ignored;
    asio::write(data, asio::buffer(content), ignored);
  };
}

}  // namespace zelnora::testing
