// Drives the plug-in's scans through the stand-in host as a person would:
// load a scene, open the dialog, set its elements, press "Process", answer
// the question, and read back the list, the message boxes and the scene.
#pragma once

#include "host/ox_abi.h"
#include "host/ox_dialog.h"
#include "runtime/host.h"
#include "support/dialog_fixture.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scantest {

// The dialog's kinds and actions (ox_dialog.h), by the tests' names.
enum Kind : int32_t {
  kTag = OX_KIND_TAG,
  kShader = OX_KIND_SHADER,
  kObject = OX_KIND_OBJECT,
  kVideoPost = OX_KIND_VIDEOPOST
};
enum Action : int32_t { kIdentify = OX_DO_IDENTIFY, kList = OX_DO_LIST, kRemove = OX_DO_REMOVE };

struct Options {
  int32_t type = kTag;
  int32_t action = kList;
  double id = 0;
  int32_t scope = OX_SCOPE_ALL;
  bool warn = false; // only with kRemove
  bool keep = false; // only with kRemove
};

class ScanTest : public test_support::DialogFixture, public ::testing::Test {
protected:
  void SetUp() override { Start(ORPHANEX_MODULE_PATH); }
  void TearDown() override { Stop(); }

  // Starts the module afresh in an older host: one without the edit area
  // (it can neither move objects nor cancel an undo bracket), or with
  // `shortEditArea` one too short for the module to use. Load a scene after.
  void StartOlderHost(bool shortEditArea = false);

  // Sets the dialog as `run` says and presses "Process"; `answers` are queued
  // for the Yes/No questions first.
  void Process(const Options& run, std::vector<bool> answers = {});
  // Sets the dialog as `run` says, without pressing "Process".
  void Prepare(const Options& run);
  // Load, Rows (header left out) and Messages (since the last Process) come
  // from DialogFixture.
  // Every line printed since the last Process.
  const std::vector<std::string>& Printed() const { return printed_; }
  std::string Saved() const; // the active document as a scene file
  std::string Scene() const; // `show scene`, one line per item
  // The object whose names from the top level joined by '/' are `path`.
  OxNode* Object(std::string_view path) const;
  size_t ObjectCount() const; // in the active document
};

// A chain of `depth` objects, each the only child of the one before.
// `objectType` is every object's type; with `tagType` != 0 each object
// carries one tag of that type. Names: "O<depth index>", tags "T<index>".
void BuildChain(OxDocument* doc, size_t depth, int32_t objectType, int32_t tagType);

} // namespace scantest
