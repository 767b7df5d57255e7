// SHA-256 by Debian's nettle (the POSIX build).
#include "core/checksum.h"

#include <nettle/sha2.h>

namespace standin {

struct Checksum::State {
  sha256_ctx context{};
};

Checksum::Checksum() : state_(std::make_unique<State>()) {
  sha256_init(&state_->context);
}

Checksum::~Checksum() = default;

void Checksum::Add(std::string_view bytes) {
  sha256_update(&state_->context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::string Checksum::Hex() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&state_->context, sizeof digest, digest); // and starts again
  return HexOf(digest, sizeof digest);
}

} // namespace standin
