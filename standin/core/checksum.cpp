// What the two SHA-256 backends share: files read as they stream, and the
// digest as hex. The digest itself is the system's library's:
// checksum_nettle.cpp (Debian's nettle) or checksum_bcrypt.cpp (Windows's
// BCrypt), one of which the build takes.
#include "core/checksum.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace standin {

std::string Checksum::HexOf(const unsigned char* digest, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

bool ChecksumOfFile(const std::string& path, std::string& hex, std::string& error) {
  std::FILE* file = platform::OpenFile(path, "rb");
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
