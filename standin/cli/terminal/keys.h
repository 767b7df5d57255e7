// The keys of `standin ui` full screen: one table that both the key handling
// and the help texts (the `?` page, the bottom line, `standin ui --help`) are
// made from, so that they cannot disagree.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin::cli::terminal {

enum class KeyAction {
  Help,
  Quit,
  Next,
  Previous,
  Down,
  Up,
  PageDown,
  PageUp,
  First,
  Last,
  StepBack,
  StepForward,
  Use,
  TypeNumber,
  Undo,
  Redo,
  Save,
  ViewScene,
  Open,
  Command,
  Escape,
  Resize,
};

struct KeyBinding {
  KeyAction action;
  std::vector<int> keys; // curses key codes
  // The help page's line: the keys as a person reads them and what they do.
  // Empty for a binding told by the line above it (Shift-Tab beside Tab).
  const char* label;
  const char* help;
  const char* hint; // the bottom line's short form, or null
};

const std::vector<KeyBinding>& KeyTable();

// The action of a key, or none.
std::optional<KeyAction> ActionOf(int key);

// The help page's key lines ("  Tab / Shift-Tab      next / previous ...").
std::vector<std::string> KeyHelpLines();
// The bottom line: "? help  q quit  Tab next ...".
std::string KeyHints();

} // namespace standin::cli::terminal
