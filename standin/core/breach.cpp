/*
 * Counts contract breaches for the whole run, in total and per BreachId, and remembers the last
 * one. Breach updates all three and prints one line. CheckNotNull and BadHandle choose which id a
 * failed check reports. ResetBreaches clears all three.
 */
#include "core/breach.h"

#include "core/output.h"

#include <array>

namespace standin {
namespace {
size_t g_breaches = 0;
// One counter per catalogue row. The header's static_assert keeps every BreachId a valid index
// into it.
std::array<size_t, std::size(kBreachRows)> g_byId{};
std::optional<BreachId> g_last;
} // namespace

void Breach(BreachId id, std::string_view operation, std::string_view what) {
  ++g_breaches;
  ++g_byId[static_cast<size_t>(id)];
  g_last = id;
  std::string line = "breach: ";
  line.append(operation).append(": ").append(what);
  Print(line);
}

size_t BreachCount() {
  return g_breaches;
}

size_t BreachCount(BreachId id) {
  return g_byId[static_cast<size_t>(id)];
}

std::optional<BreachId> LastBreach() {
  return g_last;
}

void ResetBreaches() {
  g_breaches = 0;
  g_byId.fill(0);
  g_last.reset();
}

bool CheckNotNull(const void* handle, std::string_view operation, std::string_view what) {
  if (handle != nullptr)
    return true;
  // A what of "window" prints "breach: OPERATION: null window".
  Breach(BreachId::NullArgument, operation, std::string("null ") + std::string(what));
  return false;
}

void BadHandle(std::string_view operation, const void* handle, bool ofKind, std::string_view nullText,
               std::string_view staleText, std::string_view otherText) {
  // A null handle is reported as null-argument even when ofKind is true.
  if (handle == nullptr)
    Breach(BreachId::NullArgument, operation, nullText);
  else if (ofKind)
    Breach(BreachId::StaleHandle, operation, staleText);
  else
    Breach(BreachId::WrongHandle, operation, otherText);
}

} // namespace standin
