// The golden scripts: each row runs scripts/SCRIPT.script against a fixture
// scene and must print NAME.out (and NAME.err, empty when absent) exactly.
// tests_e2e runs them through the Linux `standin` (golden_test.cpp); the
// wine suite runs the same rows through the Windows standin.exe (tests/wine/).
#pragma once

#include "e2e/e2e_support.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct GoldenCase {
  const char* name;   // golden files NAME.out / NAME.err
  const char* script; // scripts/SCRIPT.script
  const char* scene;  // tests/scenes/SCENE
  Layout layout = Layout::Complete;
  int status = 0;
  std::vector<std::pair<const char*, const char*>> sameScenes = {};
};

inline void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

inline const std::vector<std::pair<const char*, const char*>> kDeclinedAndUndone = {
    {"before.json", "declined.json"}, {"before.json", "undone.json"}};

inline const GoldenCase kGoldenCases[] = {
    {"session_tag", "session_tag", "e2e_tags.json", Layout::Complete, 0, kDeclinedAndUndone},
    {"session_shader", "session_shader", "e2e_shaders.json", Layout::Complete, 0, kDeclinedAndUndone},
    {"session_object", "session_object", "e2e_objects.json", Layout::Complete, 0, kDeclinedAndUndone},
    {"session_videopost", "session_videopost", "e2e_videoposts.json", Layout::Complete, 0,
     kDeclinedAndUndone},
    {"registry_fallback", "registry_fallback", "e2e_registry.json"},
    {"identify_chain", "identify_chain", "e2e_chain.json"},
    {"identifier_bounds", "identifier_bounds", "e2e_tags.json"},
    {"dialog_layout", "dialog_layout", "e2e_tags.json"},
    {"scope_ids_shader", "scope_ids_shader", "e2e_tags.json", Layout::Complete, 1},
    {"scope_ids_videopost", "scope_ids_videopost", "e2e_tags.json", Layout::Complete, 1},
    {"startup", "startup", "e2e_tags.json"},
    {"startup_no_resources", "startup", "e2e_tags.json", Layout::NoResources},
    {"startup_no_icon", "startup", "e2e_tags.json", Layout::NoIcon},
    {"startup_corrupt_icon", "startup", "e2e_tags.json", Layout::CorruptIcon},
};

inline std::string ScriptsDir() {
  return std::string(ORPHANEX_SOURCE_DIR) + "/tests/e2e/scripts/";
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// What differs between runs and flavours, written as placeholders: the
// temporary folder, and the API version in the loader's `module:` line.
inline std::string Normalise(std::string text, const std::string& tmp, int32_t api) {
  ReplaceAll(text, tmp, "@TMP@");
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    if (line.rfind("module: ", 0) == 0)
      ReplaceAll(line, "(API " + std::to_string(api) + ")", "(API @API@)");
    out += line;
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

} // namespace e2e
