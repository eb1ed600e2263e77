// Download throughput of the FTP transport on loopback, against curl
// fetching the same file from the same pyftpdlib server.
//
// Usage: ftp_download_bench [size_mib=256] [rounds=5]
//
// The clients alternate, round by round, so that all see the same server
// and machine state. The transport runs twice: keeping the whole file in
// memory (`download`, as mirrors and the command do) and handing each read
// to a sink that reuses one block (`download_to`, as fetches do, decoding
// each block as it arrives); curl runs twice: writing to /dev/null (the bare transfer) and
// to a file in /dev/shm (the bytes also land in memory). curl's times
// include starting the process.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "io/async_runtime.h"
#include "io/transport/ftp_transport.h"
#include "support/ftp_server_process.h"

namespace {

namespace fs = std::filesystem;

// Takes each read into one reused block and counts it, as a decoding sink
// does before its decoder runs.
class CountingSink final : public zelnora::transport::PayloadSink {
 public:
  zelnora::Status Restart(std::optional<std::uint64_t>) override {
    received = 0;
    return {};
  }
  zelnora::Result<std::span<std::uint8_t>> WritableSpace() override { return std::span<std::uint8_t>(block_); }
  asio::awaitable<zelnora::Status> Commit(std::size_t count) override {
    received += count;
    co_return zelnora::Status();
  }
  std::size_t received = 0;

 private:
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(256 * 1024);
};
using Seconds = std::chrono::duration<double>;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void WriteRandomFile(const fs::path& path, std::size_t size) {
  std::vector<std::uint64_t> words(size / 8 + 1);
  std::mt19937_64 generator(42);
  for (auto& word : words) word = generator();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words.data()),
                                               static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size_mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::size_t size = size_mib * 1024 * 1024;

  const fs::path root = fs::temp_directory_path() / ("zelnora_ftp_bench_" + std::to_string(getpid()));
  fs::create_directories(root);
  WriteRandomFile(root / "payload.bin", size);

  auto server = zelnora::testing::FtpServerProcess::Start(ZELNORA_PYTHON_EXECUTABLE, ZELNORA_FTP_SERVER_SCRIPT,
                                                          root.string());
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  auto runtime = zelnora::AsyncRuntime::Start();
  if (!runtime) {
    std::fprintf(stderr, "%s\n", runtime.error().Display().c_str());
    return 1;
  }
  zelnora::transport::FtpSettings settings;
  settings.default_host = "127.0.0.1";
  settings.port = (*server)->port();
  const zelnora::transport::FtpTransport transport(settings);
  const std::string curl_url = "ftp://127.0.0.1:" + std::to_string((*server)->port()) + "/payload.bin";
  const std::string shm_file = "/dev/shm/zelnora_ftp_bench_" + std::to_string(getpid());
  const std::string curl_commands[] = {"curl -s -S -o /dev/null " + curl_url,
                                       "curl -s -S -o " + shm_file + " " + curl_url};

  std::vector<double> zelnora_seconds;
  std::vector<double> streamed_seconds;
  std::vector<double> curl_seconds[2];
  int status = 0;
  for (int round = 0; round <= rounds && status == 0; ++round) {
    auto started = std::chrono::steady_clock::now();
    const auto payload = (*runtime)->BlockOn(transport.download("ftp://127.0.0.1/payload.bin"));
    const Seconds zelnora_time = std::chrono::steady_clock::now() - started;
    if (!payload || payload->size() != size) {
      std::fprintf(stderr, "download falhou: %s\n", payload ? "tamanho errado" : payload.error().Display().c_str());
      status = 1;
      break;
    }
    CountingSink sink;
    started = std::chrono::steady_clock::now();
    const auto streamed = (*runtime)->BlockOn(
        [&]() -> asio::awaitable<zelnora::Result<std::size_t>> {
          if (auto done = co_await transport.download_to("ftp://127.0.0.1/payload.bin", sink); !done) {
            co_return zelnora::Fail(done.error());
          }
          co_return sink.received;
        }());
    const Seconds streamed_time = std::chrono::steady_clock::now() - started;
    if (!streamed || *streamed != size) {
      std::fprintf(stderr, "download em blocos falhou\n");
      status = 1;
      break;
    }
    Seconds curl_times[2];
    for (int variant = 0; variant < 2 && status == 0; ++variant) {
      started = std::chrono::steady_clock::now();
      if (std::system(curl_commands[variant].c_str()) != 0) {
        std::fprintf(stderr, "curl falhou\n");
        status = 1;
      }
      curl_times[variant] = std::chrono::steady_clock::now() - started;
    }
    std::remove(shm_file.c_str());
    if (round == 0) continue;  // warm-up: page cache, server start-up
    zelnora_seconds.push_back(zelnora_time.count());
    streamed_seconds.push_back(streamed_time.count());
    for (int variant = 0; variant < 2; ++variant) curl_seconds[variant].push_back(curl_times[variant].count());
  }

  if (status == 0) {
    const double mib = static_cast<double>(size_mib);
    const double zelnora_rate = mib / Median(zelnora_seconds);
    std::printf("file: %zu MiB, %d rounds (median), pyftpdlib on 127.0.0.1\n", size_mib, rounds);
    const double streamed_rate = mib / Median(streamed_seconds);
    std::printf("zelnora FtpTransport (memory): %8.3f s  %8.1f MiB/s\n", Median(zelnora_seconds), zelnora_rate);
    std::printf("zelnora FtpTransport (blocks): %8.3f s  %8.1f MiB/s\n", Median(streamed_seconds), streamed_rate);
    const char* curl_names[] = {"curl (/dev/null):             ", "curl (/dev/shm file):         "};
    for (int variant = 0; variant < 2; ++variant) {
      const double curl_rate = mib / Median(curl_seconds[variant]);
      std::printf("%s %8.3f s  %8.1f MiB/s  ratio zelnora/curl: memory %.2f, blocks %.2f\n", curl_names[variant],
                  Median(curl_seconds[variant]), curl_rate, zelnora_rate / curl_rate, streamed_rate / curl_rate);
    }
  }
  server->reset();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
