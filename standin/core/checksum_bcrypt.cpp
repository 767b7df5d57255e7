// SHA-256 by the system's BCrypt (the Windows build: Debian's nettle has no
// mingw build).
#include "core/checksum.h"

#include <cstdio>
#include <stdexcept>
// clang-format off
#include <windows.h> // before bcrypt.h, which needs its types
#include <bcrypt.h>
// clang-format on

namespace standin {
namespace {

constexpr size_t kDigestSize = 32;

// A failed BCrypt call: nothing a caller could do about it, and no checksum
// may be made up in its place.
void Check(NTSTATUS status, const char* what) {
  if (BCRYPT_SUCCESS(status))
    return;
  char text[96];
  std::snprintf(text, sizeof text, "the system's SHA-256 (BCrypt) failed: %s, status 0x%08lx", what,
                static_cast<unsigned long>(status));
  throw std::runtime_error(text);
}

} // namespace

struct Checksum::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr)
      ::BCryptDestroyHash(hash);
    if (algorithm != nullptr)
      ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  void Begin() { Check(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash"); }
};

Checksum::Checksum() : state_(std::make_unique<State>()) {
  Check(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
        "BCryptOpenAlgorithmProvider");
  state_->Begin();
}

Checksum::~Checksum() = default;

void Checksum::Add(std::string_view bytes) {
  // BCryptHashData takes at most 4 GiB less a byte at a time.
  while (!bytes.empty()) {
    const ULONG chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<ULONG>(bytes.size());
    Check(::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0),
          "BCryptHashData");
    bytes.remove_prefix(chunk);
  }
}

std::string Checksum::Hex() {
  unsigned char digest[kDigestSize];
  Check(::BCryptFinishHash(state_->hash, digest, sizeof digest, 0), "BCryptFinishHash");
  ::BCryptDestroyHash(state_->hash); // a finished hash takes no more: start again
  state_->hash = nullptr;
  state_->Begin();
  return HexOf(digest, sizeof digest);
}

} // namespace standin
