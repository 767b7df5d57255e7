// The validator's voice: every contract breach by the module prints
// `breach: OPERATION: what` and is counted; any breach fails a run.
//
// Each breach names the rule the module broke by a BreachId, from the one
// catalogue below (the README's table of breach ids and the tests read the
// same rows); the printed line keeps the operation and the particulars.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

enum class BreachId {
  NullArgument,
  StaleHandle,
  WrongHandle,
  WrongKind,
  ShortTable,
  NullSlot,
  BadValue,
  WrongState,
  WrongDocument,
  RegistryRecord,
  Attachment,
  UndoBracket,
  BadMove,
  LentContainer,
  ModelLoop,
  ForeignMemory,
  Leak,
};

struct BreachRow {
  BreachId id;
  const char* name; // stable, for people and tests: "stale-handle"
  const char* rule; // the rule broken, one line
};

// Indexed by BreachId; the check below refuses a row out of its place.
inline constexpr BreachRow kBreachRows[] = {
    {.id = BreachId::NullArgument,
     .name = "null-argument",
     .rule = "a handle or pointer the call needs is null"},
    {.id = BreachId::StaleHandle,
     .name = "stale-handle",
     .rule = "the handle's thing is gone (destroyed, released, its window closed)"},
    {.id = BreachId::WrongHandle,
     .name = "wrong-handle",
     .rule = "not a handle of the kind the call takes, or not one this host gave"},
    {.id = BreachId::WrongKind,
     .name = "wrong-kind",
     .rule = "a live handle of the right type for another kind of thing (a tag where an object belongs)"},
    {.id = BreachId::ShortTable,
     .name = "short-table",
     .rule = "a table or record the module hands over is shorter than its declaration"},
    {.id = BreachId::NullSlot,
     .name = "null-slot",
     .rule = "a callback table the module hands over has a null slot"},
    {.id = BreachId::BadValue,
     .name = "bad-value",
     .rule =
         "an argument outside what the call accepts (an unknown mode, kind or id, an index out of range)"},
    {.id = BreachId::WrongState,
     .name = "wrong-state",
     .rule = "a call the dialog's state does not allow now (no window, no open group or sub-menu)"},
    {.id = BreachId::WrongDocument,
     .name = "wrong-document",
     .rule = "a node of another document, or one not in the document the call names"},
    {.id = BreachId::RegistryRecord,
     .name = "registry-record",
     .rule = "a plug-in record of the registry detached, destroyed or recorded for undo"},
    {.id = BreachId::Attachment,
     .name = "attachment",
     .rule = "a node destroyed while attached, or recorded or moved while detached"},
    {.id = BreachId::UndoBracket,
     .name = "undo-bracket",
     .rule = "an undo record or move outside its bracket, brackets nested, or one left open or ended twice"},
    {.id = BreachId::BadMove,
     .name = "bad-move",
     .rule = "an object moved into its own subtree, or after itself"},
    {.id = BreachId::LentContainer,
     .name = "lent-container",
     .rule = "a settings container the host lent for one call released by the module"},
    {.id = BreachId::ModelLoop,
     .name = "model-loop",
     .rule = "a tree model's NextRow chain came back to a row it already gave"},
    {.id = BreachId::ForeignMemory,
     .name = "foreign-memory",
     .rule = "memory released that the host allocator did not give, or released twice"},
    {.id = BreachId::Leak,
     .name = "leak",
     .rule = "host memory the module did not give back when it is unloaded"},
};

constexpr bool BreachRowsInPlace() {
  for (size_t i = 0; i < std::size(kBreachRows); ++i)
    if (static_cast<size_t>(kBreachRows[i].id) != i)
      return false;
  return std::size(kBreachRows) == static_cast<size_t>(BreachId::Leak) + 1;
}
static_assert(BreachRowsInPlace(), "kBreachRows must follow BreachId, one row each");

constexpr const BreachRow& RowOf(BreachId id) {
  return kBreachRows[static_cast<size_t>(id)];
}

void Breach(BreachId id, std::string_view operation, std::string_view what);
size_t BreachCount();
size_t BreachCount(BreachId id);
// The last breach since the last reset, if any.
std::optional<BreachId> LastBreach();
void ResetBreaches();

// Common checks: report and answer false.
bool CheckNotNull(const void* handle, std::string_view operation, std::string_view what);

// A handle the call could not resolve: null (null-argument), of the kind but
// gone (stale-handle) or of another kind (wrong-handle), each with its text.
void BadHandle(std::string_view operation, const void* handle, bool ofKind, std::string_view nullText,
               std::string_view staleText, std::string_view otherText);

} // namespace standin
