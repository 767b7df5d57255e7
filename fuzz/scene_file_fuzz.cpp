// The scene-file loader on any bytes. Accepted: save -> load -> save gives
// identical bytes. Refused: the error is one line naming a key path (or the
// top level, with a position for broken JSON), and the host is as it was:
// the same documents, nodes, channels and layers, the same active document
// saving to the same bytes (registry included).
#include "fuzz_support.h"
#include "scene/json_input.h"
#include "scene/scene_reader.h"
#include "scene/world.h"
#include "support/library_words.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>

namespace {

// What the host holds before each input, so a refusal has something to keep.
constexpr std::string_view kBefore = R"({"plugins": [{"id": 7001, "type": 6, "name": "Wobble"}],
 "objects": [{"name": "Cube", "type": 5159, "selected": true, "tags": [{"name": "W", "type": 7001}]}],
 "materials": [{"name": "Mat", "type": 5703, "channels": {"0": {"name": "L", "type": 1011123, "uid": "A",
   "layers": [{"kind": 2, "ref": "A"}, {"kind": 2, "shader": {"name": "N", "type": 7003}}]}}}],
 "renderSettings": {"videoposts": [{"name": "Glow", "type": 7004}]}})";

// One line: `objects[0].tags[1].type: ...` (below a top-level key, keys are free
// text), `KEY: unknown key` for a top-level key, or `(top level): ...` with a
// line and column when the JSON itself is broken (a number too large for any
// type has none: the value that overflows is the whole document).
bool NamesWhere(const std::string& error) {
  // One line, and nothing from the file can drive a terminal.
  for (const char c : error)
    if (static_cast<unsigned char>(c) < 0x20)
      return false;
  static const std::regex kTop(R"(^\(top level\): .+$)");
  static const std::regex kPosition(R"(line \d+, column \d+)");
  static const std::regex kBelowRoot(R"(^(plugins|objects|materials|renderSettings)([\[.].*)?: .+$)");
  static const std::regex kUnknownRootKey(R"(^.*: unknown key$)");
  if (std::regex_match(error, kTop))
    return error.find("invalid JSON") == std::string::npos || std::regex_search(error, kPosition) ||
           error.find("invalid JSON: number overflow parsing '") != std::string::npos;
  return std::regex_match(error, kBelowRoot) || std::regex_match(error, kUnknownRootKey);
}

// Reads and forgets.
class NullSink final : public standin::scene::SceneSink {
public:
  void* BeginNode(standin::scene::NodeKind, void*, standin::scene::Held, int32_t) override { return nullptr; }
  void EndNode(void*, standin::scene::NodeKind, int32_t, std::string_view, bool) override {}
  void Plugin(int32_t, int32_t, std::string_view) override {}
};

// Broken JSON told as the library tells it, where the two read alike: no NUL
// byte (it ended the library's input), and short enough that the reader kept
// every byte it quotes.
void SameWords(std::string_view text, const std::string& error) {
  using namespace standin::scene;
  if (text.find('\0') != std::string_view::npos || text.size() >= kMaxMarkedBytes)
    return;
  NullSink sink;
  const SceneError read = ReadSceneText(text, sink);
  if (!IsSyntaxError(read.code) && read.code != SceneErrorCode::NumberOverflow)
    return;
  const std::string expected = (read.path.empty() ? "(top level)" : read.path) +
                               ": invalid JSON: " + standin::test::LibraryWords(text);
  if (error != expected)
    fuzz::Finding("broken JSON told otherwise than always:\n  " + error + "\n  library: " + expected);
}

struct HostState {
  int documents = 0;
  int active = 0;
  standin::LiveSceneCounts live;
  std::string saved;
  bool operator==(const HostState&) const = default;
};

HostState Now() {
  return {standin::DocumentCount(), standin::ActiveDocumentIndex(), standin::LiveScene(),
          standin::SaveSceneString()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetInput(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  standin::ResetScene();
  std::string error;
  if (!standin::LoadSceneString(kBefore, error))
    fuzz::Finding("the fixed scene does not load: " + error);
  const HostState before = Now();

  // Read as the commands read: from a file, in chunks.
  if (!standin::LoadSceneFile(fuzz::AsFile(text), error)) {
    if (fuzz::Verbose())
      std::fprintf(stderr, "refused: %s\n", error.c_str());
    if (!NamesWhere(error))
      fuzz::Finding("the error names no key path or position: " + error);
    SameWords(text, error);
    if (!(Now() == before))
      fuzz::Finding("a refused file changed the host (" + error + ")");
    // The same bytes in memory say the same words.
    std::string inMemory;
    if (standin::LoadSceneString(text, inMemory) || inMemory != error)
      fuzz::Finding("read from memory, the file is told otherwise:\n  file: " + error +
                    "\n  memory: " + (inMemory.empty() ? "(read)" : inMemory));
  } else {
    if (standin::DocumentCount() != before.documents + 1 ||
        standin::ActiveDocumentIndex() != before.documents)
      fuzz::Finding("an accepted file did not add one active document");
    const std::string first = standin::SaveSceneString();
    if (!standin::LoadSceneString(first, error))
      fuzz::Finding("the saved file does not load: " + error + "\n" + first);
    const std::string second = standin::SaveSceneString();
    if (first != second) {
      size_t at = 0;
      while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
      fuzz::Finding("save -> load -> save differs at byte " + std::to_string(at) + "\nfirst:\n" + first +
                    "\nsecond:\n" + second);
    }
  }
  standin::ResetScene();
  return 0;
}
