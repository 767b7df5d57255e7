// The dialog tests' fixture (the shared DialogFixture on a fresh host with
// the configured module), the dialog's ids and both module flavours.
#pragma once

#include "host/ox_abi.h"
#include "host/ox_dialog.h"
#include "runtime/host.h"
#include "support/dialog_fixture.h"
#include "ui/gui.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dialogtest {

// Element and menu ids of the dialog (ox_dialog.h), by the tests' names.
enum : int32_t {
  kProcess = OX_ID_PROCESS,
  kCancel = OX_ID_CANCEL,
  kPluginId = OX_ID_PLUGIN_ID,
  kAbout = OX_ID_MENU_ABOUT,
  kHelp = OX_ID_MENU_HELP,
  kType = OX_ID_PLUGIN_TYPE,
  kScope = OX_ID_SCOPE,
  kAction = OX_ID_ACTION,
  kWarn = OX_ID_WARN,
  kKeep = OX_ID_KEEP_LAYER_SHADERS,
  kList = OX_ID_RESULTS,
};

using test_support::DialogFixture;
using test_support::kCommandId;

class DialogTest : public DialogFixture, public ::testing::Test {
protected:
  void SetUp() override { Start(ORPHANEX_MODULE_PATH); }
  void TearDown() override { Stop(); }
};

// The module of either flavour.
struct Flavour {
  const char* name;
  const char* path;
};
inline std::vector<Flavour> BothFlavours() {
  return {{ORPHANEX_MODULE_FLAVOUR, ORPHANEX_MODULE_PATH},
          {ORPHANEX_OTHER_MODULE_FLAVOUR, ORPHANEX_OTHER_MODULE_PATH}};
}
inline void PrintTo(const Flavour& flavour, std::ostream* os) {
  *os << flavour.name;
}

inline std::string FourCCText(int32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xFF); c != 0)
      s += c;
  return s;
}

} // namespace dialogtest
