/*
 * Sends commands and reads replies on an FTP control socket from Asio coroutines, and turns socket
 * failures into the engine's errors. SendCommand writes the whole command with one async_write.
 * ReadReply reads single bytes into a ReplyParser until the parser yields a reply, fails, or the
 * connection closes.
 */
#include "io/transport/ftp_control.h"

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include <system_error>

#include "io/system_error_text.h"

namespace zelnora::transport {
namespace {

// Asio reports errno values under a category of its own; the engine's I/O
// errors name the operating system's error number, which needs the
// standard category.
std::error_code OperatingSystemError(const std::error_code& error) {
  // The error value is kept and only its category changes, so the errno number stays the same.
  if (error.category() == asio::error::get_system_category()) return {error.value(), std::system_category()};
  return error;
}

}  // namespace

asio::awaitable<Status> SendCommand(asio::ip::tcp::socket& control, std::string_view command) {
  std::error_code error;
  co_await asio::async_write(control, asio::buffer(command.data(), command.size()),
                             asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return Fail(CoreError::Io(OperatingSystemError(error)));
  co_return Status();
}

asio::awaitable<Result<FtpReply>> ReadReply(asio::ip::tcp::socket& control) {
  ReplyParser parser;
  char byte = 0;
  for (;;) {
    std::error_code error;
    const std::size_t received =
        co_await control.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, error));
    // A server that closes after sending still yields what it sent, through Finish.
    if (error == asio::error::eof) co_return parser.Finish();
    if (error) co_return Fail(CoreError::Transport(fmt::format("Erro ao ler canal de controle FTP: {}", DescribeSystemError(error))));
    // A read of zero bytes without an error is treated the same as a closed connection.
    if (received == 0) co_return parser.Finish();
    auto reply = parser.Feed(byte);
    if (!reply) co_return Fail(std::move(reply.error()));
    // An empty optional from Feed means the reply is not complete yet, so the loop reads another
    // byte.
    if (*reply) co_return std::move(**reply);
  }
}

}  // namespace zelnora::transport
