#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace zelnora::testing {

/// A real FTP server (pyftpdlib) serving a directory anonymously on
/// loopback, run as a child process for tests and benchmarks.
class FtpServerProcess {
 public:
  /// Starts `python script root` and returns once the server listens (it
  /// prints its port when ready). Fails with a description otherwise.
  static std::expected<std::unique_ptr<FtpServerProcess>, std::string> Start(const std::string& python,
                                                                            const std::string& script,
                                                                            const std::string& root);
  ~FtpServerProcess();
  FtpServerProcess(const FtpServerProcess&) = delete;
  FtpServerProcess& operator=(const FtpServerProcess&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  FtpServerProcess(pid_t pid, std::uint16_t port) : pid_(pid), port_(port) {}

  pid_t pid_;
  std::uint16_t port_;
};

}  // namespace zelnora::testing
