/*
 * Downloads files from a real local FTP server process that serves a fresh temporary directory,
 * and checks that every byte arrives unchanged. SetUpTestSuite writes the fixture files, starts
 * the server and one shared AsyncRuntime. Each test builds a new FtpTransport aimed at the
 * server's port and blocks on its download through that runtime. Content is compared byte for byte
 * or by SHA-256 digest. Pseudo-random content is regenerated from its seed rather than kept in
 * memory.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "io/async_runtime.h"
#include "io/transport/ftp_transport.h"
#include "support/ftp_server_process.h"

namespace zelnora::transport {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using Digest = std::array<unsigned char, 32>;

// One-shot SHA-256 through OpenSSL's EVP_Digest. The written length is not checked, since a
// SHA-256 digest always fills the 32-byte array.
Digest Sha256(const std::uint8_t* data, std::size_t size) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// Deterministic bytes of every value, CR and LF included, so that any
// text-mode conversion or lost slice shows.
std::vector<std::uint8_t> PseudoRandomBytes(std::size_t size, std::uint64_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937_64 generator(seed);
  std::size_t i = 0;
  // Each 64-bit output fills eight bytes. The tail loop then takes the low byte of one fresh
  // output per remaining byte. For size 10, one output gives bytes 0 to 7 and two more give bytes
  // 8 and 9. The same seed and size always yield the same bytes.
  for (; i + 8 <= size; i += 8) {
    const std::uint64_t word = generator();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  for (; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(generator());
  return bytes;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // Parent directories are created first so nested paths such as dados/SIM exist. The temporary
  // ofstream is closed, and so flushed, at the end of the statement.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// Files are served from a fresh directory by pyftpdlib, started once for
// the suite.
class FtpRealServerTest : public ::testing::Test {
 protected:
  // Seven bytes past a whole number of MiB, so the length is not a multiple of 8. This exercises
  // PseudoRandomBytes' tail loop and a final partial read.
  static constexpr std::size_t kLargeSize = 100 * 1024 * 1024 + 7;
  static constexpr std::size_t kMediumSize = 8 * 1024 * 1024 + 3;

  static void SetUpTestSuite() {
    // The process id in the directory name keeps concurrent runs of the suite from sharing files.
    root_ = fs::temp_directory_path() / ("zelnora_ftp_" + std::to_string(getpid()));
    // Holds CR, LF, NUL, 0xFF and 0x1A, bytes that a text-mode transfer would rewrite or drop.
    small_ = std::vector<std::uint8_t>{'D', 'B', 'C', '\r', '\n', 0, 0xFF, '\n', '\r', 0x1A};
    WriteFile(root_ / "dados" / "SIM" / "DOSP2022.dbc", small_);
    // Seed 2 must match the seed ConcurrentDownloadsStayApart uses to regenerate its expectation.
    WriteFile(root_ / "medio.bin", PseudoRandomBytes(kMediumSize, 2));
    WriteFile(root_ / "vazio.dbc", {});

    auto server = testing::FtpServerProcess::Start(ZELNORA_PYTHON_EXECUTABLE, ZELNORA_FTP_SERVER_SCRIPT,
                                                   root_.string());
    // An assertion in a static suite hook only returns from the hook, leaving server_ or runtime_
    // null. SetUp then fails each test instead of letting it dereference null.
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
    auto runtime = AsyncRuntime::Start();
    ASSERT_TRUE(runtime) << runtime.error().Display();
    runtime_ = std::move(*runtime);
  }

  static void TearDownTestSuite() {
    // The runtime is released before the server process. The directory is then removed with errors
    // ignored, so teardown does not throw.
    runtime_.reset();
    server_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void SetUp() override {
    if (!server_ || !runtime_) GTEST_FAIL() << "servidor FTP de teste indisponível";
  }

  static FtpTransport Transport() {
    FtpSettings settings;
    settings.default_host = "127.0.0.1";
    settings.port = server_->port();
    settings.attempt_timeout = 10s;
    // A 1ms backoff keeps any retry from slowing the suite.
    settings.retry_backoff = 1ms;
    return FtpTransport(settings);
  }

  // Each call builds its own transport, so tests share only the server process and the runtime.
  static Result<Payload> Download(const std::string& url) { return runtime_->BlockOn(Transport().download(url)); }

  static inline fs::path root_;
  static inline std::vector<std::uint8_t> small_;
  static inline std::unique_ptr<testing::FtpServerProcess> server_;
  static inline std::shared_ptr<AsyncRuntime> runtime_;
};

TEST_F(FtpRealServerTest, DownloadsAFileExactly) {
  const auto payload = Download("ftp://127.0.0.1/dados/SIM/DOSP2022.dbc");
  ASSERT_TRUE(payload) << payload.error().Display();
  EXPECT_EQ(*payload, small_);

  // An empty host part means the default host.
  const auto by_default_host = Download("ftp:///dados/SIM/DOSP2022.dbc");
  ASSERT_TRUE(by_default_host) << by_default_host.error().Display();
  EXPECT_EQ(*by_default_host, small_);

  const auto empty = Download("ftp://127.0.0.1/vazio.dbc");
  ASSERT_TRUE(empty) << empty.error().Display();
  EXPECT_TRUE(empty->empty());
}

TEST_F(FtpRealServerTest, LargeFileArrivesByteExact) {
  Digest expected_digest{};
  {
    const auto large = PseudoRandomBytes(kLargeSize, 1);
    expected_digest = Sha256(large.data(), large.size());
    WriteFile(root_ / "grande.bin", large);
  }
  const auto started = std::chrono::steady_clock::now();
  const auto payload = Download("ftp://127.0.0.1/grande.bin");
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(payload) << payload.error().Display();
  ASSERT_EQ(payload->size(), kLargeSize);
  EXPECT_EQ(Sha256(payload->data(), payload->size()), expected_digest);
  // Elapsed time is printed for information and never asserted.
  std::cout << "100 MiB em " << elapsed.count() << " s\n";
}

TEST_F(FtpRealServerTest, ConcurrentDownloadsStayApart) {
  const auto expected = PseudoRandomBytes(kMediumSize, 2);
  std::vector<Result<Payload>> results(4);
  std::vector<std::thread> callers;
  for (auto& result : results) {
    // Each thread writes only its own element, and results is never resized, so the captured
    // references stay valid. All threads are joined before any result is read.
    callers.emplace_back([&result] { result = Download("ftp://127.0.0.1/medio.bin"); });
  }
  for (auto& caller : callers) caller.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().Display();
    // EXPECT_TRUE on == is used rather than EXPECT_EQ, so a failure does not print two 8 MiB
    // vectors.
    EXPECT_TRUE(*result == expected);
  }
}

TEST_F(FtpRealServerTest, MissingFileIsNotFound) {
  const auto payload = Download("ftp://127.0.0.1/dados/SIM/DOSP1900.dbc");
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().kind(), ErrorKind::kNotFound);
  // Only the start of the message is fixed, because the text after 550 is the server's own.
  EXPECT_TRUE(payload.error().Display().starts_with(
      "Recurso não encontrado: o servidor não tem o arquivo ftp://127.0.0.1/dados/SIM/DOSP1900.dbc (resposta: 550 "))
      << payload.error().Display();
}

}  // namespace
}  // namespace zelnora::transport
