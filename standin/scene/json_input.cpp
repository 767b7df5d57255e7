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

} // namespace

JsonInput::JsonInput(std::FILE* file) : file_(file) {
  // Lines are counted as the bytes go by only when the file cannot be read again.
  countAsRead_ = !(std::ftell(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0);
  Start();
}

JsonInput::JsonInput(std::string_view text) : text_(text), rest_(text) {
  Start();
}

// The first chunk, with its byte order mark passed over.
void JsonInput::Start() {
  buffer_.resize(kKeptBytes + kReadChunk + 1 + kScanPad);
  string_.resize(kMaxStringBytes + 1); // a string at the bound and its '\0'
  data_ = next_ = last_ = end_ = buffer_.data();
  *end_ = '\0';
  if (Refill() && std::string_view(next_, size_t(end_ - next_)).substr(0, 3) == kByteOrderMark) {
    next_ += 3;
    if (next_ == end_ && !Refill())
      last_ = end_;
  }
}

void JsonInput::TakePlainIntoBuffer() {
  const char* end = json_bytes::Find<json_bytes::NotPlain>(next_, last_);
  const size_t count = std::min(size_t(end - next_), size_t(putLimit_ - put_));
  std::memcpy(put_, next_, count);
  put_ += count;
  next_ += count;
}

// The last byte read was taken: read more, or rest at the '\0' after it.
void JsonInput::Advance() {
  if (next_ == end_)
    return;
  ++next_;
  if (!Refill())
    last_ = end_;
}

// Keeps the last kKeptBytes, moved to the front, and reads a chunk after
// them. False (nothing new) at the end, or where the input stops.
bool JsonInput::Refill() {
  if (stop_ != Stop::None || eof_)
    return false;
  const uint64_t read = base_ + uint64_t(end_ - data_);
  // A number's start is at most kKeptBytes before its end.
  const uint64_t tokenFrom = !tokenIsNumber_ ? token_ : token_ > kKeptBytes ? token_ - kKeptBytes : 0;
  const uint64_t marked = std::min(event_, tokenFrom);
  const size_t wanted =
      std::clamp<size_t>(size_t(read - std::min(marked, read)), kKeptBytes, kMaxMarkedBytes);
  const size_t kept = std::min(size_t(end_ - data_), wanted);
  char* dropped = end_ - kept;
  if (countAsRead_)
    CountLines(data_, dropped, base_);
  base_ += uint64_t(dropped - data_);
  std::memmove(buffer_.data(), dropped, kept);
  if (buffer_.size() < kept + kReadChunk + 1 + kScanPad) // a long string still marked
    buffer_.resize(kept + kReadChunk + 1 + kScanPad);
  data_ = buffer_.data();
  next_ = end_ = data_ + kept;
  end_ += ReadMore(end_, kReadChunk);
  *end_ = '\0';
  last_ = next_ == end_ ? end_ : end_ - 1;
  return next_ != end_;
}

size_t JsonInput::ReadMore(char* to, size_t room) {
  if (file_ == nullptr) {
    const size_t got = std::min(room, rest_.size());
    std::memcpy(to, rest_.data(), got);
    rest_.remove_prefix(got);
    eof_ = rest_.empty();
    return got;
  }
  const size_t got = std::fread(to, 1, room, file_);
  if (got == 0) {
    eof_ = true;
    if (std::ferror(file_) != 0) {
      stop_ = Stop::ReadFailed;
      readErrno_ = errno != 0 ? errno : EIO;
    }
  }
  return got;
}

// Nothing more reaches the reader: it meets a '\0' where it stands.
void JsonInput::StopHere(Stop why) {
  stop_ = why;
  end_ = last_ = next_;
  *end_ = '\0';
}

void JsonInput::Overflow() {
  ++overflow_;
  if (stop_ == Stop::None)
    StopHere(Stop::String);
}

// Counts the newlines of [from, to), `from` being at offset `at`.
void JsonInput::CountLines(const char* from, const char* to, uint64_t at) {
  for (const char* p = from;
       (p = static_cast<const char*>(std::memchr(p, '\n', size_t(to - p)))) != nullptr;) {
    ++lines_;
    lineStart_ = at + uint64_t(++p - from);
  }
}

// From the text, or a file read again, up to `offset`.
void JsonInput::CountLinesFromStart(uint64_t offset) {
  lines_ = lineStart_ = 0;
  if (file_ == nullptr) {
    CountLines(text_.data(), text_.data() + std::min<uint64_t>(offset, text_.size()), 0);
    return;
  }
  if (std::fseek(file_, 0, SEEK_SET) != 0)
    return;
  std::vector<char> chunk(kReadChunk);
  for (uint64_t at = 0; at < offset;) {
    const size_t got =
        std::fread(chunk.data(), 1, size_t(std::min<uint64_t>(chunk.size(), offset - at)), file_);
    if (got == 0)
      return;
    CountLines(chunk.data(), chunk.data() + got, at);
    at += got;
  }
}

void JsonInput::Locate(uint64_t offset, uint64_t& line, uint64_t& column) {
  if (!countAsRead_) {
    CountLinesFromStart(offset);
  } else if (offset >= base_) {
    CountLines(data_, data_ + std::min<uint64_t>(offset - base_, uint64_t(end_ - data_)), base_);
  }
  line = lines_ + 1;
  column = offset - std::min(offset, lineStart_) + 1;
}

Found JsonInput::At(uint64_t offset) const {
  if (offset < base_ || offset - base_ >= uint64_t(end_ - data_))
    return Found{Found::End, 0};
  return Found{Found::Byte, static_cast<unsigned char>(data_[offset - base_])};
}

uint64_t JsonInput::TokenStart() const {
  if (!tokenIsNumber_)
    return token_;
  uint64_t start = token_;
  while (start > base_ && start - base_ <= uint64_t(end_ - data_) && NumberByte(data_[start - 1 - base_]))
    --start;
  return start;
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
