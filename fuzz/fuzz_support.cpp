/*
 * Shared reporting and file helpers for the fuzz targets. SetInput stores a view of the current
 * input and clears any context, SetContext adds report lines, and Finding prints the message, a
 * hex dump of that input and the context, then aborts. Each run must call SetInput first, because
 * Finding reads the view it stored.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fuzz {
namespace {

// This is a view into the caller's buffer, not a copy, so it is valid only while that run's bytes
// live.
std::string_view g_input;
std::string g_context;

} // namespace

void SetInput(const uint8_t* data, size_t size) {
  g_input = std::string_view(reinterpret_cast<const char*>(data), size);
  g_context.clear();
}

void SetContext(std::string_view context) {
  g_context = std::string(context);
}

void Finding(const std::string& what) {
  std::fprintf(stderr, "\n== finding: %s\n== input (%zu bytes):\n%s", what.c_str(), g_input.size(),
               HexDump(g_input).c_str());
  if (!g_context.empty())
    std::fprintf(stderr, "== decoded:\n%s", g_context.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string HexDump(std::string_view bytes) {
  std::string out;
  char buffer[32];
  // Each line holds an 8-digit hex offset, the bytes in pairs of four hex digits, and then the
  // printable ASCII. For example, 18 bytes give two lines, and the second line starts at 00000010
  // with one pair.
  for (size_t line = 0; line < bytes.size(); line += 16) {
    std::snprintf(buffer, sizeof buffer, "%08zx:", line);
    out += buffer;
    std::string text;
    for (size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        std::snprintf(buffer, sizeof buffer, "%s%02x", (i - line) % 2 == 0 ? " " : "", byte);
        out += buffer;
        text += byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.';
      } else {
        // A missing byte is padded to the width it would have taken, so the text column stays
        // aligned on a short last line.
        out += (i - line) % 2 == 0 ? "   " : "  ";
      }
    }
    out += "  " + text + "\n";
  }
  return out;
}

std::string ReadFuzzFile(const std::string& relative) {
  std::ifstream in(std::string(ORPHANEX_FUZZ_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  // If the file could not be opened, `in` is failed and an empty string comes back, as the header
  // promises.
  return in ? content.str() : std::string();
}

std::string AsFile(std::string_view bytes) {
  // The path is built once per process, on the first call, so every input overwrites and truncates
  // the same scratch file.
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("orphanex-fuzz-" + std::to_string(::getpid()) + ".json"))
          .string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    Finding("cannot write the scratch file " + path);
  return path;
}

bool Verbose() {
  return std::getenv("ORPHANEX_FUZZ_VERBOSE") != nullptr;
}

} // namespace fuzz
