// The host allocator as the module's pure pieces see it in this program:
// malloc, with a switch that makes the next allocations fail.
#pragma once

#include <cstddef>

namespace unit {

void FailAllocations(bool fail);
size_t LiveAllocations();

} // namespace unit
