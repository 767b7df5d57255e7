// Console and file names. Opening a file with the system is recorded and
// printed, never done: the stand-in host launches nothing.
#include "core/escape.h"
#include "core/output.h"
#include "core/texts.h"
#include "platform/platform.h"
#include "runtime/guard.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

#include <vector>

namespace standin {
namespace {

// Every path handed to OpenWithSystem, in call order. Only ResetFiles clears it, and OpenedFiles
// reads it back.
std::vector<std::string>& Opened() {
  static std::vector<std::string> opened;
  return opened;
}

// CONSOLE area.
void Write(const OxText* text) {
  // TextString answers null for a text it cannot read, and the write is then skipped.
  const std::string* line = TextString(text, "ConsoleWrite");
  if (line == nullptr)
    return;
  // The console write has no answer to give, so a throw from the escaping or from Print is
  // swallowed and the call just ends.
  try {
    Print("console: " + EscapeText(*line));
  } catch (...) {
  }
}

// FILE area.
OxText* Directory(const OxText* path) {
  const std::string* p = TextString(path, "ModuleDirectory");
  if (p == nullptr)
    return nullptr;
  try {
    // The directory comes back as a new host text. Null answers both a bad path handle and a
    // failure while building the text.
    return NewText(DirectoryOf(*p));
  } catch (...) {
    return nullptr;
  }
}

OxText* Join(const OxText* folder, const OxText* name) {
  const std::string* f = TextString(folder, "FileNameJoin");
  const std::string* n = TextString(name, "FileNameJoin");
  if (f == nullptr || n == nullptr)
    return nullptr;
  try {
    return NewText(JoinPath(*f, *n));
  } catch (...) {
    return nullptr;
  }
}

// Only records and prints the path; nothing is launched. Answers 1 once both are done, and 0 on a
// bad handle or if either step throws.
OxBool OpenWithSystem(const OxText* path) {
  const std::string* p = TextString(path, "OpenWithSystem");
  if (p == nullptr)
    return 0;
  try {
    // The path is recorded before it is printed. If Print throws, the path stays recorded while
    // the call answers 0.
    Opened().push_back(*p);
    Print("open-file: " + EscapePath(*p));
  } catch (...) {
    return 0;
  }
  return 1;
}

} // namespace

std::string DirectoryOf(std::string_view path) {
  return platform::FolderOfPath(path);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  return platform::JoinFileName(folder, name);
}

const std::vector<std::string>& OpenedFiles() {
  return Opened();
}

namespace runtime_detail {

void ResetFiles() {
  Opened().clear();
}

const OxConsoleArea* ConsoleArea() {
  // Built on the first call and kept for the whole process, so the pointer handed out stays the
  // same across hosts and resets.
  static const OxConsoleArea area{
      .size = sizeof(OxConsoleArea),
      .write = kGuarded<Write>,
  };
  return &area;
}

const OxFileArea* FileArea() {
  static const OxFileArea area{
      .size = sizeof(OxFileArea),
      .directory = kGuarded<Directory>,
      .join = kGuarded<Join>,
      .openWithSystem = kGuarded<OpenWithSystem>,
  };
  return &area;
}

} // namespace runtime_detail
} // namespace standin
