/*
 * Computes SHA-256 digests as lower-case hex, either in one call over a byte span or piece by
 * piece through Sha256Stream. Sha256Stream keeps an OpenSSL digest context behind a pointer to its
 * State type. Each OpenSSL failure in the stream is raised as std::bad_alloc.
 */
#include "base/sha256.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <new>

namespace zelnora {
namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

std::string Hex(const Digest& digest) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (unsigned char byte : digest) {
    // Each byte becomes two digits, high nibble first, so 0x3C gives "3c".
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0F]);
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  // The one-shot function cannot fail for in-memory input.
  SHA256(bytes.data(), bytes.size(), digest.data());
  return Hex(digest);
}

std::string Sha256Hex(std::string_view text) {
  return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// With the built-in SHA-256 the digest calls fail only when memory runs
// out, which is reported as it is for any other allocation.
struct Sha256Stream::State {
  State() : context(EVP_MD_CTX_new()) {
    // The context starts initialised for SHA-256, so Update can be called at once; a failed
    // creation or initialisation throws rather than leave a null context.
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  }
  ~State() { EVP_MD_CTX_free(context); }
  EVP_MD_CTX* context;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;

void Sha256Stream::Update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) throw std::bad_alloc();
}

std::string Sha256Stream::PeekHex() const {
  Sha256Stream copy;
  // Finishing a copy of the context leaves this stream's running state untouched.
  if (EVP_MD_CTX_copy_ex(copy.state_->context, state_->context) != 1) throw std::bad_alloc();
  return copy.FinishHex();
}

std::string Sha256Stream::FinishHex() {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 ||
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
  return Hex(digest);
}

}  // namespace zelnora
