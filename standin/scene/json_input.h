// The bytes a scene file is read from, as RapidJSON's reader takes them, with
// the bounds on what one token may hold.
//
// It is a RapidJSON stream: Peek() and Take() a byte ('\0' at the end),
// Tell() its offset; and, for the in-situ reading the scene reader asks for,
// PutBegin/Put/PutEnd, which take each string's decoded bytes into a buffer
// of the string bound here (never onto the reader's own stack).
//
// A file is read kReadChunk bytes at a time, and a text in memory is handed
// on in the same steps. The last kKeptBytes before a chunk stay addressable,
// so that an error's offset (a few bytes back, or a number's start) can be
// looked at; its line and column are counted only when asked for (again from
// the start of a file that can seek, as it goes for one that cannot).
//
// The input "stops" (RapidJSON then meets its end) where reading must not go
// on: a decoded string beyond kMaxStringBytes, a number beyond
// kMaxNumberChars (checked where a chunk ends: only a number token can hold
// that many number characters in a row, a string of them having stopped the
// input before), or a failed read. Stopped() says which. A UTF-8 byte order
// mark at the start is passed over (its bytes are counted in offsets).
#pragma once

#include "scene/scene_error.h"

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

class JsonInput {
public:
  using Ch = char;
  enum class Stop : uint8_t { None, String, Number, ReadFailed };

  explicit JsonInput(std::FILE* file); // read from where it stands, not closed
  explicit JsonInput(std::string_view text);
  JsonInput(const JsonInput&) = delete;
  JsonInput& operator=(const JsonInput&) = delete;

  Ch Peek() { return next_ != end_ || Fill() ? *next_ : '\0'; }
  Ch Take() {
    const Ch c = Peek();
    next_ += next_ != end_ ? 1 : 0;
    return c;
  }
  size_t Tell() const { return size_t(base_ + uint64_t(next_ - data_)); }

  // A string's decoded bytes (RapidJSON puts a '\0' after each). Beyond the
  // bound they are counted, not kept, and the input stops.
  Ch* PutBegin() {
    put_ = 0;
    return string_.data();
  }
  void Put(Ch c) {
    if (put_ < string_.size())
      string_[put_] = c;
    else
      Overflow();
    ++put_;
  }
  size_t PutEnd(Ch*) const { return put_; }
  void Flush() {}

  Stop Stopped() const { return stop_; }
  int ReadErrno() const { return readErrno_; }
  // Nothing more to read.
  bool AtEnd() { return next_ == end_ && !Fill(); }
  // What stands at `offset` (at most kKeptBytes before the current one).
  Found At(uint64_t offset);
  // The line and column of `offset`, counted as SceneError says. Reads a
  // file that can seek from its start again: ask last.
  void Locate(uint64_t offset, uint64_t& line, uint64_t& column);
  // The number characters right before the current offset, counted up to
  // `limit` + 1.
  size_t NumberBefore(size_t limit) const;
  // Takes the number characters that follow, counted up to `limit` + 1.
  size_t TakeNumber(size_t limit);

private:
  bool Fill();
  bool NumberRunEndsHere() const;
  void ReadChunk();
  void Overflow();
  void CountLines(const char* from, const char* to);

  std::FILE* file_ = nullptr;
  bool seekable_ = false;
  bool eof_ = false;
  std::vector<char> buffer_;   // a file's kept bytes and chunk
  std::string_view text_;      // or the text
  const char* data_ = nullptr; // the first addressable byte, at offset base_
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  uint64_t base_ = 0;
  Stop stop_ = Stop::None;
  int readErrno_ = 0;
  // Lines of the bytes before data_ (counted only when the file cannot seek).
  uint64_t lines_ = 0;
  uint64_t lineStart_ = 0;
  std::vector<char> string_;
  size_t put_ = 0;
};

} // namespace standin::scene
