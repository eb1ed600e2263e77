#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <string_view>

#include "base/error.h"
#include "io/transport/ftp_reply.h"

namespace zelnora::transport {

/// Writes one command (CR LF included) to the control connection. A failed
/// write is an `Io` error carrying the operating system's error.
asio::awaitable<Status> SendCommand(asio::ip::tcp::socket& control, std::string_view command);

/// Reads the next reply from the control connection, one byte at a time.
/// A closed connection ends the reply with what arrived (code 0 if nothing).
asio::awaitable<Result<FtpReply>> ReadReply(asio::ip::tcp::socket& control);

}  // namespace zelnora::transport
