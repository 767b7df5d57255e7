/*
 * Stands in malloc and free for the host allocator in unit tests, counts the blocks still live,
 * and refuses every allocation with null while FailAllocations(true) holds.
 */
#include "unit/host_allocator.h"

#include "host/host.h"

#include <cstdlib>

namespace unit {
namespace {
bool g_fail = false;
size_t g_live = 0;
} // namespace

void FailAllocations(bool fail) {
  g_fail = fail;
}
size_t LiveAllocations() {
  return g_live;
}

} // namespace unit

namespace ox {

void* MemoryAllocate(size_t bytes) {
  if (unit::g_fail)
    return nullptr;
  ++unit::g_live;
  // A zero-byte request takes one byte, so a success is not mistaken for a refusal.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void MemoryFree(void* block) {
  if (block == nullptr)
    return;
  --unit::g_live;
  std::free(block);
}

} // namespace ox
