// The bytes a scene file is read from, as RapidJSON's reader takes them, with
// the bounds on what one token may hold.
//
// It is a RapidJSON stream: Peek() and Take() a byte ('\0' at the end),
// Tell() its offset; and, for the in-situ reading the scene reader asks for,
// PutBegin/Put/PutEnd, which decode a string where it stands in the chunk
// when it ends there unescaped, and otherwise into a buffer of the string
// bound here (never onto the reader's own stack).
//
// A file is read kReadChunk bytes at a time into a buffer, and a text in
// memory is copied into it in the same steps. The last kKeptBytes before a
// chunk stay addressable, and more where the reader marked them (the end of
// the last event, the start of the last string or number, up to
// kMaxMarkedBytes), so that a syntax error can be told from the bytes it
// stands in; its line and column are counted only when asked for (from the
// start of the text or of a file that can seek; as the bytes go by for one
// that cannot).
//
// The input "stops" (RapidJSON then meets its end) where reading must not go
// on: a decoded string beyond kMaxStringBytes, or a failed read. Stopped()
// says which. A number is not stopped here: where a chunk ends depends on how
// the bytes come (memory, a file, a pipe), and the words for a long number
// must not; the reader and the teller of syntax errors each bound the number
// they read (kMaxNumberChars), and memory stays bounded by the marks all the
// same. A UTF-8 byte order mark at the start is passed over (its bytes are
// counted in offsets).
#pragma once

#include "scene/scene_error.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace standin::scene {

#ifndef ORPHANEX_SMALL_SCENE_BOUNDS
// Names are what a user types into a host; uids are ours ("S7") or another
// tool's keys. 64 KiB is a hundred times the longest name a scene needs, and
// keeps the census's node-name counts (256 names a type) within 16 MiB a type.
constexpr size_t kMaxStringBytes = size_t(1) << 16;
// No number of the format is longer than 20 characters; longer ones are
// refused in any case, this only bounds what is read to say so.
constexpr size_t kMaxNumberChars = size_t(1) << 16;
constexpr size_t kReadChunk = size_t(1) << 20;
#else
// The fuzz build: bounds and chunks that inputs of a few KiB reach.
constexpr size_t kMaxStringBytes = 64;
constexpr size_t kMaxNumberChars = 64;
constexpr size_t kReadChunk = 7;
#endif
// Bytes kept before a chunk: a number's start, an escape's backslash.
constexpr size_t kKeptBytes = kMaxNumberChars + 64;
// Bytes past the end of a chunk that a scan eight bytes at a time may read.
constexpr size_t kScanPad = 8;
// At most this many are kept back to the marks (a string's raw bytes are at
// most six times its decoded bound; only whitespace runs longer).
constexpr size_t kMaxMarkedBytes = 8 * kMaxStringBytes + kKeptBytes;

namespace json_bytes {

// Eight bytes at a time, in the order they stand whatever the machine's.
inline uint64_t Load8(const char* p) {
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i)
    word |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return word;
}

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHigh = 0x8080808080808080u;

// The bytes of `word` equal to `c` have their high bit set; above the lowest
// one others may be too, so only the lowest is exact.
constexpr uint64_t Equal(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHigh;
}
// A '"' or '\\'.
constexpr uint64_t QuoteOrEscape(uint64_t word) {
  return Equal(word, '"') | Equal(word, '\\');
}
// What ends a run of plain ASCII: a '"', a '\\', a control or non-ASCII byte.
constexpr uint64_t NotPlain(uint64_t word) {
  return QuoteOrEscape(word) | (((word - kOnes * 0x20) | word) & kHigh);
}

// The first byte of [p, end) that `stops` marks, or `end`. Reads up to seven
// bytes past `end`, which the input's buffer keeps addressable.
template <uint64_t (*stops)(uint64_t)> const char* Find(const char* p, const char* end) {
  for (; p < end; p += 8)
    if (const uint64_t mask = stops(Load8(p)); mask != 0) {
      p += std::countr_zero(mask) / 8;
      break;
    }
  return p < end ? p : end;
}

} // namespace json_bytes

class JsonInput {
public:
  using Ch = char;
  enum class Stop : uint8_t { None, String, ReadFailed };

  explicit JsonInput(std::FILE* file); // read from where it stands, not closed
  explicit JsonInput(std::string_view text);
  JsonInput(const JsonInput&) = delete;
  JsonInput& operator=(const JsonInput&) = delete;

  // The current byte is always there to look at: at the end of the input
  // (or where it stopped) it is a '\0' past the last byte read.
  Ch Peek() const { return *next_; }
  Ch Take() {
    const Ch c = *next_;
    if (next_ != last_)
      ++next_;
    else
      Advance();
    return c;
  }
  size_t Tell() const { return size_t(base_ + uint64_t(next_ - data_)); }

  // A string's decoded bytes (RapidJSON puts a '\0' after each). One that
  // ends in this chunk without an escape is decoded in place: each byte is
  // put where it was read, the '\0' over the closing quote, which PutEnd
  // puts back, so the bytes stay as read for the telling of an error. Any
  // other is put into the bounded buffer; beyond the bound its bytes are
  // counted, not kept, and the input stops.
  Ch* PutBegin() {
    token_ = Tell() - 1; // the opening quote
    tokenIsNumber_ = false;
    overflow_ = 0;
    plainEnd_ = nullptr;
    if (PlaceInSitu())
      return put_ = next_;
    put_ = string_.data();
    putLimit_ = string_.data() + string_.size();
    return put_;
  }
  void Put(Ch c) {
    if (put_ != putLimit_)
      *put_++ = c;
    else
      Overflow();
  }
  size_t PutEnd(Ch* begin) {
    if (putLimit_ == nullptr)
      put_[-1] = '"'; // in place: the closing quote under the '\0'
    return size_t(put_ - begin) + overflow_;
  }
  // Takes the printable ASCII bytes that follow in this chunk, up to a '"',
  // '\\', control or non-ASCII byte, as Take and Put would one at a time
  // (up to the bound of the buffer, which Put then meets).
  void TakePlain() {
    if (putLimit_ == nullptr) { // in place: nothing to copy
      const char* end = next_ < plainEnd_ ? plainEnd_ : json_bytes::Find<json_bytes::NotPlain>(next_, last_);
      put_ += end - next_;
      next_ += end - next_;
      return;
    }
    TakePlainIntoBuffer();
  }
  void Flush() {}

  // Marks kept for the telling of a syntax error: where the last event
  // ended (`ahead`: the bytes of it still to take, a brace or bracket that
  // RapidJSON takes after telling it), and the last string's start (marked
  // by PutBegin) or number's end.
  void MarkEvent(size_t ahead) { event_ = Tell() + ahead; }
  void MarkNumberEnd() {
    token_ = Tell();
    tokenIsNumber_ = true;
  }
  uint64_t EventMark() const { return event_; }
  // The offset where the last string or number started (0 before any).
  uint64_t TokenStart() const;

  Stop Stopped() const { return stop_; }
  int ReadErrno() const { return readErrno_; }
  // Nothing more to read.
  bool AtEnd() const { return next_ == end_; }
  // What stands at `offset` (at most kKeptBytes before the current one, or
  // back to the marks).
  Found At(uint64_t offset) const;
  // After the reading broke: reads the next chunk for the telling of the
  // error (a token can go on past where RapidJSON broke), keeping what the
  // marks keep. False at the end.
  bool ReadAhead() {
    next_ = end_;
    return Refill();
  }
  // The offset after the last byte read.
  uint64_t ReadEnd() const { return base_ + uint64_t(end_ - data_); }
  // The line and column of `offset`, counted as SceneError says. Reads a
  // file that can seek from its start again: ask once, after the reading.
  void Locate(uint64_t offset, uint64_t& line, uint64_t& column);
  // The number characters right before the current offset, counted up to
  // `limit` + 1.
  size_t NumberBefore(size_t limit) const;
  // Takes the number characters that follow, counted up to `limit` + 1.
  size_t TakeNumber(size_t limit);

private:
  void Start();
  void Advance();
  bool Refill();
  size_t ReadMore(char* to, size_t room);
  // Whether the string that starts here ends in this chunk, before its last
  // byte (taking that one reads on, and moves the chunk), with no escape and
  // within the bound: then it is decoded where it stands.
  bool PlaceInSitu() {
    const char* plain = json_bytes::Find<json_bytes::NotPlain>(next_, last_);
    const char* quote =
        plain == last_ || *plain == '"' ? plain : json_bytes::Find<json_bytes::QuoteOrEscape>(plain, last_);
    if (quote == last_ || *quote != '"' || size_t(quote - next_) > kMaxStringBytes)
      return false;
    putLimit_ = nullptr;
    plainEnd_ = plain;
    return true;
  }
  void TakePlainIntoBuffer();
  void StopHere(Stop why);
  void Overflow();
  void CountLines(const char* from, const char* to, uint64_t at);
  void CountLinesFromStart(uint64_t offset);

  std::FILE* file_ = nullptr;
  bool countAsRead_ = false; // lines are counted as bytes leave (a file that cannot seek)
  bool eof_ = false;
  std::string_view text_, rest_; // a text, and what of it is still to come
  std::vector<char> buffer_;     // the kept bytes, a chunk and the '\0' after it
  char* data_ = nullptr;         // the first addressable byte, at offset base_
  char* next_ = nullptr;
  char* last_ = nullptr; // the last byte to take before reading more
  char* end_ = nullptr;  // past the last byte read; '\0' there
  uint64_t base_ = 0;
  Stop stop_ = Stop::None;
  int readErrno_ = 0;
  // Lines counted so far, and the offset where the last one starts.
  uint64_t lines_ = 0;
  uint64_t lineStart_ = 0;
  std::vector<char> string_;
  char* put_ = nullptr;
  char* putLimit_ = nullptr;       // nullptr while a string is decoded in place
  const char* plainEnd_ = nullptr; // in place: where its plain ASCII ends
  size_t overflow_ = 0;
  uint64_t event_ = 0, token_ = 0;
  bool tokenIsNumber_ = false;
};

} // namespace standin::scene
