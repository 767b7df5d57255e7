// The edge of the host's areas: no exception leaves a call from the module.
// A host function that runs out of memory (std::bad_alloc) is answered as
// the host refusing the call: false, null or 0, and nothing for a function
// without an answer. Those that change the scene or make what the module
// keeps change nothing when they throw, so a refusal is true to its word.
//
//   .detach = kCounted<NodeDetachFn>,          // also reached by `fail memory N`
//   .firstChild = kGuarded<NodeFirstChildFn>,
#pragma once

#include "runtime/runtime.h"

#include <new>

namespace standin {

template <auto F, bool kCounts> struct AreaCall;

template <class R, class... A, R (*F)(A...), bool kCounts> struct AreaCall<F, kCounts> {
  static R Call(A... args) noexcept {
    try {
      if constexpr (kCounts) {
        const HostMemoryCounted counted;
        return F(args...);
      } else {
        return F(args...);
      }
    } catch (const std::bad_alloc&) {
      runtime_detail::NoteHostMemoryRefusal();
      return R();
    }
  }
};

template <auto F> inline constexpr auto kGuarded = &AreaCall<F, false>::Call;
template <auto F> inline constexpr auto kCounted = &AreaCall<F, true>::Call;

} // namespace standin
