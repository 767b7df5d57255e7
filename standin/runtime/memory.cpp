// The host allocator. Every block is tracked so that a release of a pointer
// the allocator never handed out (or handed out and already took back) is
// caught instead of corrupting the heap, and so that blocks left behind at
// unload can be counted.
#include "core/breach.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

#include <cstdlib>
#include <new>
#include <unordered_set>

namespace standin {
namespace {

struct MemoryState {
  std::unordered_set<void*> live;
  size_t failAt = 0; // allocation number that fails; 0: none
  size_t answered = 0;
};

MemoryState& State() {
  static MemoryState state;
  return state;
}

void* Allocate(size_t bytes) noexcept {
  MemoryState& s = State();
  ++s.answered;
  if (s.failAt != 0 && s.answered == s.failAt) {
    s.failAt = 0;
    return nullptr;
  }
  // A zero-byte request still gets a distinct block, as from malloc(1).
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr)
    return nullptr;
  try {
    s.live.insert(block);
  } catch (...) {
    std::free(block);
    return nullptr;
  }
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr)
    return;
  if (State().live.erase(block) == 0) {
    Breach(BreachId::ForeignMemory, "MemoryFree", "block not from the host allocator, or already released");
    return;
  }
  std::free(block);
}

} // namespace

// Plain globals, constant-initialised: operator new reads them, also before
// main and after the statics are gone.
namespace {
thread_local int t_countedDepth = 0;
size_t g_hostMemoryFailAt = 0; // 0: none
size_t g_hostMemoryCounted = 0;
size_t g_hostMemoryRefusals = 0;
} // namespace

namespace runtime_detail {

// Called by operator new: throws when this is the allocation to fail.
void CountHostAllocation() {
  if (t_countedDepth == 0)
    return;
  ++g_hostMemoryCounted;
  if (g_hostMemoryFailAt != 0 && g_hostMemoryCounted == g_hostMemoryFailAt) {
    g_hostMemoryFailAt = 0;
    throw std::bad_alloc();
  }
}

void NoteHostMemoryRefusal() noexcept {
  ++g_hostMemoryRefusals;
}

} // namespace runtime_detail

size_t HostMemoryRefusals() {
  return g_hostMemoryRefusals;
}

HostMemoryCounted::HostMemoryCounted() noexcept {
  ++t_countedDepth;
}

HostMemoryCounted::~HostMemoryCounted() {
  --t_countedDepth;
}

void FailHostMemoryAfter(size_t n) {
  g_hostMemoryFailAt = n == 0 ? 0 : g_hostMemoryCounted + n;
}

size_t HostMemoryCount() {
  return g_hostMemoryCounted;
}

void FailAllocationAfter(size_t n) {
  MemoryState& s = State();
  s.failAt = n == 0 ? 0 : s.answered + n;
}

size_t LiveBlocks() {
  return State().live.size();
}

size_t AllocationCount() {
  return State().answered;
}

namespace runtime_detail {

void ResetMemory() {
  MemoryState& s = State();
  for (void* block : s.live)
    std::free(block);
  s.live.clear();
  s.failAt = 0;
  s.answered = 0;
  g_hostMemoryFailAt = 0;
  g_hostMemoryCounted = 0;
}

const OxMemoryArea* MemoryArea() {
  static const OxMemoryArea area{
      .size = sizeof(OxMemoryArea),
      .allocate = Allocate,
      .release = Release,
  };
  return &area;
}

} // namespace runtime_detail
} // namespace standin

// The process's operator new counts the host's allocations inside the calls
// that FailHostMemoryAfter reaches. Every block comes from malloc and goes
// back to free, so the replaced pair always matches.
#if !defined(_WIN32)
#if defined(__GNUC__) && !defined(__clang__)
// GCC takes the replaced delete's free() for a mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t bytes) {
  standin::runtime_detail::CountHostAllocation();
  if (bytes == 0)
    bytes = 1;
  while (true) {
    if (void* block = std::malloc(bytes))
      return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr)
      throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t bytes) {
  return ::operator new(bytes);
}
// The nothrow forms too, so that every block of these forms is malloc's.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return ::operator new(bytes, std::nothrow);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
#endif
