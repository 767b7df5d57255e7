// Progress of a run over many scenes (census, clean, report), on stderr.
//
// On a terminal it is one line, updated in place: scenes done of all, bytes
// read of all, the time so far and an estimate of the time left. In a pipe or
// a log it is the plain line a scene of before, "census: [3/40] NAME", which
// scripts and logs keep reading. With one scene, or quiet, nothing.
//
// A caller reports each scene with Done() (a plain line prints there, before
// what the scene has to say), prints what it has to, and then calls Show()
// (the line in place is drawn there, below it). Whatever goes to the
// terminal while the line is up (an error, a scene's listing on stdout) is
// printed after Clear(). The line is drawn with a carriage return and spaces only
// (no terminal control sequences), so any terminal shows it, and names no
// scene, so that it stays within an 80-column terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin::cli {

class Progress {
public:
  enum class Mode { None, Lines, InPlace };

  // `label` starts each line ("census"). `bytes`: the sizes of all the
  // scenes together (0 when unknown: the estimate then goes by scenes).
  Progress(std::string label, size_t count, uint64_t bytes, bool quiet);
  // The same with the mode chosen by the caller (tests).
  Progress(std::string label, size_t count, uint64_t bytes, Mode mode);
  ~Progress(); // takes the line away
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  Mode mode() const { return mode_; }
  // Scene `index` (0-based, in order) is done; `name` as it is to be printed
  // (escaped); `bytes` its size.
  void Done(size_t index, std::string_view name, uint64_t bytes);
  // Draws the line in place (at most ten times a second while it is up).
  void Show();
  // Takes the line away until the next Show (before other output).
  void Clear();

private:
  void Draw(bool force);
  std::string label_;
  size_t count_ = 0;
  uint64_t bytes_ = 0;
  Mode mode_ = Mode::None;
  size_t done_ = 0;
  uint64_t bytesDone_ = 0;
  size_t shown_ = 0; // columns of the line now on the terminal (0: none)
  std::chrono::steady_clock::time_point start_, drawn_;
};

// The in-place line's text: "census: 1234/10000 scenes, 1.2 GB of 9.8 GB in
// 0:42, about 4:58 left" (bytes read in the time so far). The estimate goes by bytes (by scenes
// when `bytes` is 0) and is left out until a second has passed.
std::string ProgressText(std::string_view label, size_t done, size_t count, uint64_t bytesDone,
                         uint64_t bytes, double seconds);
// "0 B", "950 B", "12 KB", "1.2 MB", "9.8 GB" (powers of 1000).
std::string SizeText(uint64_t bytes);
// "0:05", "4:58", "1:02:03".
std::string DurationText(double seconds);

} // namespace standin::cli
