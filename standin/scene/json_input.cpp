// The chunked input of the scene reader (json_input.h says what it promises).
#include "scene/json_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace standin::scene {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

bool NumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A run this long ends the input where a chunk ends. Longer than a string of
// number characters can grow before its own bound stops the input (the
// bound, its '\0' and the byte that overflows), so only a number gets here.
constexpr size_t kNumberRunStop = kMaxNumberChars + 16;
static_assert(kKeptBytes >= kNumberRunStop);

} // namespace

JsonInput::JsonInput(std::FILE* file)
    : file_(file), buffer_(kKeptBytes + kReadChunk), string_(kMaxStringBytes + 1) {
  // Lines are counted on the way only when the file cannot be read again.
  const long at = std::ftell(file);
  seekable_ = at == 0 && std::fseek(file, 0, SEEK_SET) == 0;
  data_ = next_ = end_ = buffer_.data();
  ReadChunk();
  if (std::string_view(next_, size_t(end_ - next_)).substr(0, 3) == kByteOrderMark)
    next_ += 3;
}

JsonInput::JsonInput(std::string_view text) : text_(text), string_(kMaxStringBytes + 1) {
  data_ = next_ = end_ = text.data();
  Fill();
  if (text.substr(0, 3) == kByteOrderMark)
    next_ = std::min(end_, next_ + 3);
}

bool JsonInput::Fill() {
  if (stop_ != Stop::None)
    return false;
  if (NumberRunEndsHere()) {
    stop_ = Stop::Number;
    return false;
  }
  if (file_ == nullptr) { // a text: the next step of it
    const size_t left = size_t(text_.data() + text_.size() - end_);
    end_ += std::min(left, kReadChunk);
    return next_ != end_;
  }
  ReadChunk();
  return next_ != end_;
}

// Keeps the last kKeptBytes, moved to the front, and reads a chunk after them.
void JsonInput::ReadChunk() {
  if (eof_)
    return;
  const size_t kept = std::min(size_t(end_ - data_), kKeptBytes);
  const char* dropped = end_ - kept;
  if (!seekable_)
    CountLines(data_, dropped);
  base_ += uint64_t(dropped - data_);
  std::memmove(buffer_.data(), dropped, kept);
  data_ = buffer_.data();
  next_ = end_ = data_ + kept;
  const size_t got = std::fread(buffer_.data() + kept, 1, kReadChunk, file_);
  end_ += got;
  if (got == 0) {
    eof_ = true;
    if (std::ferror(file_) != 0) {
      stop_ = Stop::ReadFailed;
      readErrno_ = errno != 0 ? errno : EIO;
    }
  }
}

// At a chunk's end: the last kNumberRunStop bytes read are all number bytes.
bool JsonInput::NumberRunEndsHere() const {
  if (size_t(end_ - data_) < kNumberRunStop)
    return false;
  for (const char* p = end_; p != end_ - kNumberRunStop; --p)
    if (!NumberByte(p[-1]))
      return false;
  return true;
}

void JsonInput::Overflow() {
  if (stop_ == Stop::None)
    stop_ = Stop::String;
  end_ = next_; // nothing more reaches the reader
}

void JsonInput::CountLines(const char* from, const char* to) {
  for (const char* p = from; p != to; ++p)
    if (*p == '\n') {
      ++lines_;
      lineStart_ = base_ + uint64_t(p + 1 - data_);
    }
}

Found JsonInput::At(uint64_t offset) {
  if (offset == Tell())
    return next_ != end_ || (stop_ == Stop::None && Fill())
               ? Found{Found::Byte, static_cast<unsigned char>(*next_)}
               : Found{Found::End, 0};
  if (offset < base_ || offset - base_ >= uint64_t(end_ - data_))
    return Found{Found::End, 0};
  return Found{Found::Byte, static_cast<unsigned char>(data_[offset - base_])};
}

void JsonInput::Locate(uint64_t offset, uint64_t& line, uint64_t& column) {
  if (file_ != nullptr && seekable_ && std::fseek(file_, 0, SEEK_SET) == 0) {
    // From the start again, a chunk at a time.
    lines_ = lineStart_ = base_ = 0;
    data_ = next_ = end_ = buffer_.data();
    eof_ = false;
    while (base_ + uint64_t(end_ - data_) < offset && !eof_) {
      seekable_ = false; // ReadChunk counts what it drops
      ReadChunk();
      seekable_ = true;
    }
  }
  const uint64_t upTo = std::min(offset, base_ + uint64_t(end_ - data_));
  if (upTo >= base_)
    CountLines(data_, data_ + (upTo - base_));
  line = lines_ + 1;
  column = offset - lineStart_ + 1;
}

size_t JsonInput::NumberBefore(size_t limit) const {
  size_t count = 0;
  for (const char* p = next_; p != data_ && count <= limit && NumberByte(p[-1]); --p)
    ++count;
  return count;
}

size_t JsonInput::TakeNumber(size_t limit) {
  size_t count = 0;
  while (count <= limit && NumberByte(Peek())) {
    Take();
    ++count;
  }
  return count;
}

} // namespace standin::scene
