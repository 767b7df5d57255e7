#include "core/checksum.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nettle/sha2.h>
#include <vector>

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
  sha256_digest(&state_->context, sizeof digest, digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool ChecksumOfFile(const std::string& path, std::string& hex, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  Checksum sum;
  std::vector<char> buffer(size_t(1) << 20);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
    sum.Add(std::string_view(buffer.data(), got));
  const bool failed = std::ferror(file) != 0;
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(readErrno);
    return false;
  }
  hex = sum.Hex();
  return true;
}

std::string ChecksumOf(std::string_view bytes) {
  Checksum sum;
  sum.Add(bytes);
  return sum.Hex();
}

} // namespace standin
