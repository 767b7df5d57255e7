#include "cli/terminal/progress.h"

#include "platform/platform.h"

#include <cmath>
#include <cstdio>

namespace standin::cli {

namespace {

// A terminal is redrawn at most this often; the last scene always.
constexpr auto kRedraw = std::chrono::milliseconds(100);

// Straight to the standard error stream, not through std::cerr: a caller
// may have std::cerr collect what another part prints (the report does while
// clean runs) while this line still goes to the terminal. std::cerr is
// synchronised with stdio, so the two keep their order.
void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

} // namespace

std::string SizeText(uint64_t bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0 || value >= 9.95)
    std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string DurationText(double seconds) {
  const auto whole = static_cast<long long>(seconds < 0 ? 0 : std::floor(seconds)); // whole seconds gone
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string ProgressText(std::string_view label, size_t done, size_t count, uint64_t bytesDone,
                         uint64_t bytes, double seconds) {
  std::string text = std::string(label) + ": " + std::to_string(done) + "/" + std::to_string(count) +
                     (count == 1 ? " scene, " : " scenes, ") + SizeText(bytesDone) + " of " +
                     SizeText(bytes) + " in " + DurationText(seconds);
  // What is left goes as what was done went: by bytes, since reading is
  // what takes the time; by scenes when the sizes are not known.
  const double part = bytes > 0   ? static_cast<double>(bytesDone) / static_cast<double>(bytes)
                      : count > 0 ? static_cast<double>(done) / static_cast<double>(count)
                                  : 0;
  if (done < count && seconds >= 1 && part > 0)
    text += ", about " + DurationText(seconds * (1 - part) / part) + " left";
  return text;
}

Progress::Progress(std::string label, size_t count, uint64_t bytes, bool quiet)
    : Progress(std::move(label), count, bytes,
               quiet || count <= 1                              ? Mode::None
               : platform::IsTerminal(platform::kStandardError) ? Mode::InPlace
                                                                : Mode::Lines) {}

Progress::Progress(std::string label, size_t count, uint64_t bytes, Mode mode)
    : label_(std::move(label)), count_(count), bytes_(bytes), mode_(mode),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  Clear();
}

void Progress::Done(size_t index, std::string_view name, uint64_t bytes) {
  ++done_;
  bytesDone_ += bytes;
  if (mode_ == Mode::Lines)
    Write(label_ + ": [" + std::to_string(index + 1) + "/" + std::to_string(count_) + "] " +
          std::string(name) + '\n');
}

void Progress::Show() {
  if (mode_ == Mode::InPlace)
    Draw(done_ >= count_ || shown_ == 0);
}

void Progress::Draw(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - drawn_ < kRedraw)
    return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = ProgressText(label_, done_, count_, bytesDone_, bytes_, seconds);
  const size_t width = line.size(); // ASCII only
  // Spaces cover what a longer line before left.
  if (width < shown_)
    line.append(shown_ - width, ' ');
  Write('\r' + line);
  shown_ = width;
}

void Progress::Clear() {
  if (shown_ == 0)
    return;
  Write('\r' + std::string(shown_, ' ') + '\r');
  shown_ = 0;
}

} // namespace standin::cli
