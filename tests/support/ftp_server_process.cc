/*
 * Launches the test FTP server script as a child process and learns its port from the first line
 * the child prints on its standard output, which is piped back to the parent. Start returns only
 * after that line has been read, either with a port or with a description of why none came. The
 * destructor stops the child with SIGTERM and reaps it.
 */
#include "support/ftp_server_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

extern char** environ;

namespace zelnora::testing {
namespace {

// Reads the first line the child writes, up to its end or end of file.
std::string ReadFirstLine(int fd) {
  std::string line;
  char byte = 0;
  while (read(fd, &byte, 1) == 1 && byte != '\n') line.push_back(byte);
  return line;
}

}  // namespace

std::expected<std::unique_ptr<FtpServerProcess>, std::string> FtpServerProcess::Start(const std::string& python,
                                                                                      const std::string& script,
                                                                                      const std::string& root) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, and the read end is closed in the child, so
  // only the parent reads.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  // Python's -u flag keeps the child's stdout unbuffered, so the port line reaches the pipe as
  // soon as it is printed.
  std::string arguments[] = {python, "-u", script, root};
  char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end; otherwise read would never see end of file if
  // the child exits without printing.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::unexpected("não foi possível iniciar " + python + ": " + std::strerror(spawned));
  }
  const std::string line = ReadFirstLine(pipe_fds[0]);
  close(pipe_fds[0]);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), port);
  // The whole line must be a number: "2121" passes, but "2121 ready" or an empty line fails, and
  // port 0 is refused.
  if (error != std::errc() || end != line.data() + line.size() || port == 0) {
    // Kills and reaps the child so that a failed start leaves neither a running server nor a
    // zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::unexpected("o servidor FTP de teste não informou sua porta (saída: '" + line + "')");
  }
  return std::unique_ptr<FtpServerProcess>(new FtpServerProcess(pid, port));
}

FtpServerProcess::~FtpServerProcess() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace zelnora::testing
