/*
 * Carries out the ScanTest helpers declared in the header. Process runs Prepare, queues the Yes/No
 * answers, presses "Process", then checks that every queued answer was used and every undo bracket
 * was closed. Prepare changes only the dialog elements that differ from the requested run.
 * StartOlderHost restarts the module without the edit area, or with one whose size covers only its
 * size field. The remaining helpers read back the active document.
 */
#include "scan/scan_fixture.h"

#include "core/breach.h"
#include "core/output.h"
#include "runtime/runtime.h"
#include "scene/world.h"
#include "ui/gui.h"

#include <optional>

namespace scantest {

void ScanTest::Process(const Options& run, std::vector<bool> answers) {
  ASSERT_NO_FATAL_FAILURE(Prepare(run));
  // Leftover answers from an earlier run are cleared so they cannot answer this run's question.
  standin::ClearAnswers();
  for (bool yes : answers)
    standin::QueueAnswer(yes);
  ASSERT_NO_FATAL_FAILURE(Press(OX_ID_PROCESS)); // empties printed_ first
  EXPECT_EQ(standin::QueuedAnswers(), 0u) << "a queued answer was not asked for";
  EXPECT_EQ(standin::UnbalancedUndoBrackets(), 0);
}

void ScanTest::StartOlderHost(bool shortEditArea) {
  Stop();
  standin::LoadOptions options;
  if (shortEditArea) {
    // Static, so the pointer stored in the host tables stays valid after this function returns;
    // the capture-less lambda can refer to it.
    static const OxEditArea kShort = {
        .size = sizeof(uint32_t), .objectParent = nullptr, .moveObject = nullptr, .cancelUndo = nullptr};
    options.adjustTables = [](OxHostTables& tables) { tables.areas[OX_AREA_EDIT] = &kShort; };
  } else {
    options.editArea = false;
  }
  Start(ORPHANEX_MODULE_PATH, options);
}

void ScanTest::Prepare(const Options& run) {
  if (!standin::HasOpenDialog()) {
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  // Only what differs is set, as a person would: a change of type or scope
  // empties the list. Type and scope first, while the action lets them be
  // changed.
  if ((Element(OX_ID_PLUGIN_TYPE).value != run.type || Element(OX_ID_SCOPE).value != run.scope) &&
      Element(OX_ID_ACTION).value == int32_t{kIdentify}) {
    ASSERT_NO_FATAL_FAILURE(Set(OX_ID_ACTION, kList));
  }
  ASSERT_NO_FATAL_FAILURE(SetIfChanged(OX_ID_PLUGIN_TYPE, run.type));
  ASSERT_NO_FATAL_FAILURE(SetIfChanged(OX_ID_SCOPE, run.scope));
  ASSERT_NO_FATAL_FAILURE(SetIfChanged(OX_ID_ACTION, run.action));
  ASSERT_NO_FATAL_FAILURE(SetIfChanged(OX_ID_PLUGIN_ID, run.id));
  // Warn and keep are set only for removals; other runs leave those elements as they were.
  if (run.action == kRemove) {
    ASSERT_NO_FATAL_FAILURE(SetIfChanged(OX_ID_WARN, run.warn ? 1 : 0));
    ASSERT_NO_FATAL_FAILURE(SetIfChanged(OX_ID_KEEP_LAYER_SHADERS, run.keep ? 1 : 0));
  }
}

std::string ScanTest::Saved() const {
  return standin::SaveSceneString();
}

std::string ScanTest::Scene() const {
  std::string text;
  for (const std::string& line : standin::SceneLines())
    text += line + "\n";
  return text;
}

OxNode* ScanTest::Object(std::string_view path) const {
  OxNode* found = nullptr;
  // Only the first object visited with a matching path is kept; if none matches, the result is
  // nullptr.
  standin::ForEachObject(standin::ActiveDocument(), [&](OxNode* object, int) {
    if (found == nullptr && standin::ObjectPathOf(object) == path)
      found = object;
  });
  return found;
}

size_t ScanTest::ObjectCount() const {
  size_t count = 0;
  standin::ForEachObject(standin::ActiveDocument(), [&](OxNode*, int) { ++count; });
  return count;
}

void BuildChain(OxDocument* doc, size_t depth, int32_t objectType, int32_t tagType) {
  OxNode* parent = nullptr;
  // Each object becomes the parent of the next, so depth 3 gives O0/O1/O2. A failed assertion
  // returns early and leaves a shorter chain.
  for (size_t i = 0; i < depth; ++i) {
    OxNode* object = standin::AddObject(doc, parent, "O" + std::to_string(i), objectType);
    ASSERT_NE(object, nullptr);
    if (tagType != 0) {
      ASSERT_NE(standin::AddTag(object, "T" + std::to_string(i), tagType), nullptr);
    }
    parent = object;
  }
}

} // namespace scantest
