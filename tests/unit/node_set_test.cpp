// The walk's NodeSet on its own: membership through inserts, erases that
// shift a probe run back (also across the table's end), growth, and a failed
// growth that changes nothing.
//
// A new case: a row in kCases; keys are named by the slot they want first in
// the first table (64 slots), so a case can aim at collisions and wrap-around.
#include "scene_scan/walk_support.h"
#include "unit/host_allocator.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace unit {
namespace {

constexpr size_t kFirstSlots = 64;

// The slot NodeSet first tries for `key` in a table of `slots` entries; this
// mirrors its hash only to aim keys at chosen slots.
size_t HomeOf(uintptr_t key, size_t slots) {
  uint64_t h = key;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<size_t>(h) & (slots - 1);
}

// The `nth` (0-based) aligned fake handle whose home in the first table is `slot`.
const void* KeyAt(size_t slot, int nth) {
  for (uintptr_t key = 0x1000;; key += 16)
    if (HomeOf(key, kFirstSlots) == slot && nth-- == 0)
      return reinterpret_cast<const void*>(key);
}

enum class Op { kInsert, kErase, kContains, kCount };

struct Step {
  Op op;
  size_t slot = 0;      // the key's home slot
  int nth = 0;          // which key of that home
  bool expected = true; // kInsert / kContains: the answer; kCount: unused
  size_t count = 0;     // kCount
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

Step Insert(size_t slot, int nth = 0) {
  return {Op::kInsert, slot, nth};
}
Step Erase(size_t slot, int nth = 0) {
  return {Op::kErase, slot, nth};
}
Step Has(size_t slot, int nth = 0) {
  return {Op::kContains, slot, nth, true};
}
Step Lacks(size_t slot, int nth = 0) {
  return {Op::kContains, slot, nth, false};
}
Step Count(size_t n) {
  return {.op = Op::kCount, .count = n};
}

const Case kCases[] = {
    // Members are found, others are not, and erasing a non-member is harmless.
    {"InsertFindErase", {Insert(5), Has(5), Lacks(6), Erase(6), Count(1), Erase(5), Lacks(5), Count(0)}},
    // Inserting a member again answers true and adds nothing.
    {"InsertTwice", {Insert(9), Insert(9), Count(1)}},
    // Three keys that all want the last slot: the run wraps to slots 0 and
    // 1; erasing its head must pull the others back across the end.
    {"EraseWrapsAroundTheEnd",
     {Insert(63, 0), Insert(63, 1), Insert(63, 2), Erase(63, 0), Has(63, 1), Has(63, 2), Lacks(63, 0),
      Erase(63, 1), Has(63, 2), Count(1)}},
    // A key whose home is slot 0, displaced by a wrapped run, stays
    // reachable when the run before it shrinks.
    {"WrappedRunMeetsAHomeAtTheStart",
     {Insert(63, 0), Insert(63, 1), Insert(0, 0), Insert(1, 0), Erase(63, 0), Has(63, 1), Has(0, 0),
      Has(1, 0), Erase(63, 1), Has(0, 0), Has(1, 0), Count(2)}},
    // Erasing in the middle of a run keeps the members after it.
    {"EraseInTheMiddleOfARun",
     {Insert(10, 0), Insert(10, 1), Insert(11, 0), Insert(10, 2), Erase(10, 1), Has(10, 0), Has(11, 0),
      Has(10, 2), Count(3)}},
};

class NodeSetTest : public ::testing::TestWithParam<Case> {};

TEST_P(NodeSetTest, FollowsTheSteps) {
  {
    ox::NodeSet set;
    int index = 0;
    for (const Step& step : GetParam().steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      const void* key = KeyAt(step.slot, step.nth);
      switch (step.op) {
      case Op::kInsert: EXPECT_TRUE(set.Insert(key)) << "insert"; break;
      case Op::kErase: set.Erase(key); break;
      case Op::kContains: EXPECT_EQ(set.Contains(key), step.expected) << "membership"; break;
      case Op::kCount: EXPECT_EQ(set.Count(), step.count) << "count"; break;
      }
    }
  }
  EXPECT_EQ(LiveAllocations(), 0u) << "the set gives its table back";
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeSetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NodeSet, GrowthKeepsEveryMemberAndNullIsNoMember) {
  ox::NodeSet set;
  EXPECT_FALSE(set.Insert(nullptr)) << "null is refused";
  std::vector<const void*> keys;
  for (uintptr_t i = 1; i <= 1000; ++i)
    keys.push_back(reinterpret_cast<const void*>(i * 16));
  for (const void* key : keys)
    ASSERT_TRUE(set.Insert(key));
  for (size_t i = 0; i < keys.size(); i += 2)
    set.Erase(keys[i]);
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(set.Contains(keys[i]), i % 2 == 1) << i;
  EXPECT_EQ(set.Count(), keys.size() / 2);
  EXPECT_FALSE(set.Contains(nullptr));
}

// A large table places handles by their low bits in order: dense handles
// from a few neighbouring ranges (as a host hands them out), and the same low
// bits above each other, must all stay members through growth and erases.
TEST(NodeSet, LargeTablesKeepDenseAndStackedHandles) {
  ox::NodeSet set;
  std::vector<const void*> keys;
  for (uintptr_t high : {uintptr_t{0x7f0000000000}, uintptr_t{0x7f0000010000}, uintptr_t{0x7f0100000000}})
    for (uintptr_t low = 8; low < 0x10000; low += 3)
      keys.push_back(reinterpret_cast<const void*>(high | low));
  for (const void* key : keys)
    ASSERT_TRUE(set.Insert(key));
  ASSERT_EQ(set.Count(), keys.size());
  for (size_t i = 0; i < keys.size(); i += 3)
    set.Erase(keys[i]);
  size_t wrong = 0;
  for (size_t i = 0; i < keys.size(); ++i)
    wrong += set.Contains(keys[i]) != (i % 3 != 0);
  EXPECT_EQ(wrong, 0u) << "members lost or kept after erases";
}

// A growth the host refuses answers false and leaves the set as it was.
TEST(NodeSet, FailedGrowthChangesNothing) {
  ox::NodeSet set;
  FailAllocations(true);
  EXPECT_FALSE(set.Insert(KeyAt(1, 0))) << "no table at all";
  FailAllocations(false);
  for (int i = 0; i < 32; ++i)
    ASSERT_TRUE(set.Insert(KeyAt(static_cast<size_t>(i), 0)));
  FailAllocations(true);
  EXPECT_FALSE(set.Insert(KeyAt(40, 0))) << "the 33rd member needs a larger table";
  FailAllocations(false);
  EXPECT_EQ(set.Count(), 32u);
  for (int i = 0; i < 32; ++i)
    EXPECT_TRUE(set.Contains(KeyAt(static_cast<size_t>(i), 0))) << i;
  EXPECT_FALSE(set.Contains(KeyAt(40, 0)));
}

// Add says what it did in one answer; Clear empties the set for the next run
// and keeps its table, so refilling it to the same size needs no memory.
TEST(NodeSet, AddAnswersWhatItDidAndClearKeepsTheTable) {
  using Added = ox::NodeSet::Added;
  ox::NodeSet set;
  EXPECT_EQ(set.Add(nullptr), Added::kNoRoom) << "null is no member";
  std::vector<const void*> keys;
  for (uintptr_t i = 1; i <= 200; ++i)
    keys.push_back(reinterpret_cast<const void*>(i * 16));
  for (const void* key : keys)
    ASSERT_EQ(set.Add(key), Added::kNew);
  EXPECT_EQ(set.Add(keys[7]), Added::kMember) << "a member again";
  EXPECT_EQ(set.Count(), keys.size());

  set.Clear();
  EXPECT_EQ(set.Count(), 0u);
  for (const void* key : keys)
    EXPECT_FALSE(set.Contains(key)) << "no member survives Clear";
  FailAllocations(true);
  for (const void* key : keys)
    EXPECT_EQ(set.Add(key), Added::kNew) << "the kept table holds them again without growing";
  EXPECT_EQ(set.Add(reinterpret_cast<const void*>(uintptr_t{4096 * 16})), Added::kNew);
  FailAllocations(false);
  EXPECT_EQ(set.Count(), keys.size() + 1);
}

} // namespace
} // namespace unit
