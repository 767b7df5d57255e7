// SHA-256 of files and bytes, as lower-case hex: what a batch's report
// records of each scene before and after, so that a later look (restore)
// can prove a file is the one the batch read or wrote. The digest is the
// system's library's (nettle; on Windows BCrypt), never our own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace standin {

// Bytes in, one digest out.
class Checksum {
public:
  Checksum();
  ~Checksum();
  Checksum(const Checksum&) = delete;
  Checksum& operator=(const Checksum&) = delete;
  void Add(std::string_view bytes);
  // 64 hex digits; the checksum starts again empty.
  std::string Hex();

private:
  static std::string HexOf(const unsigned char* digest, size_t size);
  struct State;
  std::unique_ptr<State> state_;
};

// The checksum of a whole file, read as it streams. False with the system's
// reason.
bool ChecksumOfFile(const std::string& path, std::string& hex, std::string& error);
std::string ChecksumOf(std::string_view bytes);

} // namespace standin
