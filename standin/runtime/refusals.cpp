// Refusals on demand: the host calls a real host may answer with false (an
// undo entry it will not record, a node it will not detach, an object it will
// not move), armed one at a time per kind like the allocator's failures.
#include "runtime/internal.h"
#include "runtime/runtime.h"

#include <array>

namespace standin {
namespace {

constexpr size_t kKinds = 3;

struct RefusalState {
  std::array<size_t, kKinds> refuseAt{}; // call number that is refused; 0: none
  std::array<size_t, kKinds> counted{};
};

RefusalState& State() {
  static RefusalState state;
  return state;
}

size_t Index(Refusal call) {
  return static_cast<size_t>(call);
}

} // namespace

void RefuseCallAfter(Refusal call, size_t n) {
  RefusalState& s = State();
  s.refuseAt[Index(call)] = n == 0 ? 0 : s.counted[Index(call)] + n;
}

bool RefuseThisCall(Refusal call) {
  RefusalState& s = State();
  const size_t i = Index(call);
  ++s.counted[i];
  if (s.refuseAt[i] == 0 || s.counted[i] != s.refuseAt[i])
    return false;
  s.refuseAt[i] = 0;
  return true;
}

size_t RefusableCallCount(Refusal call) {
  return State().counted[Index(call)];
}

namespace runtime_detail {

void ResetRefusals() {
  State() = RefusalState{};
}

} // namespace runtime_detail
} // namespace standin
