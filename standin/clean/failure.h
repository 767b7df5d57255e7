// How the clean of one scene ended, as values a caller branches on: its
// result (the report's "result") and, when it failed, why, from one catalogue
// below. Each failure's row says its stable name, what it does to the batch's
// exit status and its words; the one line a person reads (the report's
// "error") carries the particulars and is only ever shown, never compared.
//
// Rules a caller can rely on:
// - A scene failed exactly when its failure is not None (ResultOf).
// - The exit status is chosen from the rows' classes alone (ExitClass).
// - kFailureRows and kResultNames follow their enums, one row each: checked
//   at compile time, so a reorder cannot compile into a wrong route.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace standin::clean {

// The report's "result" of a scene.
enum class Result : uint8_t { Unchanged, Changed, Failed };

// Indexed by Result.
inline constexpr const char* kResultNames[] = {"unchanged", "changed", "failed"};
static_assert(std::size(kResultNames) == static_cast<size_t>(Result::Failed) + 1,
              "kResultNames must follow Result, one name each");

constexpr const char* NameOf(Result result) {
  return kResultNames[static_cast<size_t>(result)];
}

// What a failed scene does to the batch's exit status (the statuses are
// cli/commands.h's).
enum class ExitClass : uint8_t {
  None,        // not a failure
  Stopped,     // a stop request left the scene as it was: the stop's own status, not the scene's fault
  SceneFailed, // this scene failed and the others go on: 3, or 2 when no scene was done
  Fault,       // the run found a fault (a breach, instances left): 1
  Unusable,    // every scene would fail alike: 2, and the batch starts no more scenes
};

enum class Failure : uint8_t {
  None,
  Unreadable,  // the scene cannot be read (or is no scene)
  Refused,     // a check refused it: locked, changed on disk, its output would land on a file of ours
  Module,      // the module cannot be loaded
  Breach,      // the module broke the host's rules, or the runs' record does not match the scene
  Left,        // instances of an id asked for are left after the removal (the scene is still written)
  Write,       // its output cannot be written
  Interrupted, // a stop request ended it before it was saved
  Memory,      // it ran out of memory
  Worker,      // its worker ended without an answer (a crash, a kill)
};

struct FailureRow {
  Failure failure;
  const char* name; // stable, for people and tests: "breach"
  ExitClass exitClass;
  const char* words; // what it means, as a person reads it
};

// Indexed by Failure; the check below refuses a row out of its place.
inline constexpr FailureRow kFailureRows[] = {
    {.failure = Failure::None, .name = "", .exitClass = ExitClass::None, .words = ""},
    {.failure = Failure::Unreadable,
     .name = "unreadable",
     .exitClass = ExitClass::SceneFailed,
     .words = "cannot read scene"},
    {.failure = Failure::Refused,
     .name = "refused",
     .exitClass = ExitClass::SceneFailed,
     .words = "not cleaned: a check before or at its save refused it"},
    {.failure = Failure::Module,
     .name = "module",
     .exitClass = ExitClass::Unusable,
     .words = "the module cannot be used"},
    {.failure = Failure::Breach,
     .name = "breach",
     .exitClass = ExitClass::Fault,
     .words = "the removal broke the host's rules or its record; nothing written"},
    {.failure = Failure::Left,
     .name = "left",
     .exitClass = ExitClass::Fault,
     .words = "instances left after the removal"},
    {.failure = Failure::Write,
     .name = "write",
     .exitClass = ExitClass::SceneFailed,
     .words = "its output cannot be written"},
    {.failure = Failure::Interrupted,
     .name = "interrupted",
     .exitClass = ExitClass::Stopped,
     .words = "stopped before it was saved; the scene is as it was"},
    {.failure = Failure::Memory,
     .name = "memory",
     .exitClass = ExitClass::SceneFailed,
     .words = "out of memory while cleaning it"},
    {.failure = Failure::Worker,
     .name = "worker",
     .exitClass = ExitClass::SceneFailed,
     .words = "its worker ended without an answer"},
};

constexpr bool FailureRowsInPlace() {
  for (size_t i = 0; i < std::size(kFailureRows); ++i)
    if (static_cast<size_t>(kFailureRows[i].failure) != i)
      return false;
  return std::size(kFailureRows) == static_cast<size_t>(Failure::Worker) + 1;
}
static_assert(FailureRowsInPlace(), "kFailureRows must follow Failure, one row each");

constexpr const FailureRow& RowOf(Failure failure) {
  return kFailureRows[static_cast<size_t>(failure)];
}
constexpr ExitClass ClassOf(Failure failure) {
  return RowOf(failure).exitClass;
}

// A failure with its particulars: the one line said of it (the report's
// "error"), shown as it is.
struct Failed {
  Failure failure = Failure::None;
  std::string error;
  explicit operator bool() const { return failure != Failure::None; }
};

} // namespace standin::clean
