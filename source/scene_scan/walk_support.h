// Storage for the scene walks: an explicit stack (hierarchies and layer
// nesting may be a million levels deep, far beyond the call stack) and a set
// of node handles. Both take their memory from the host's allocator, so a
// failed growth is an answer the walk can act on rather than an exception.
#pragma once

#include "host/host.h"
#include "host/host_array.h"

#include <cstddef>
#include <cstdint>

namespace ox {

// The explicit stack of a walk: Append pushes (false when it cannot grow),
// Last is the top, RemoveLast pops.
template <class T> using WalkStack = HostArray<T, 64>;

// A set of node handles (open addressing, linear probing).
class NodeSet {
public:
  NodeSet() noexcept = default;
  ~NodeSet();
  NodeSet(const NodeSet&) = delete;
  NodeSet& operator=(const NodeSet&) = delete;

  enum class Added { kNew, kMember, kNoRoom };
  // Inserts `node` unless it is a member, with one probe either way: kNew,
  // kMember, or kNoRoom when `node` is null or the set cannot grow (nothing
  // changed).
  Added Add(const void* node) noexcept;
  // False when `node` is null or the set cannot grow; then nothing changed.
  // Inserting a member again is true and changes nothing.
  bool Insert(const void* node) noexcept { return Add(node) != Added::kNoRoom; }
  bool Contains(const void* node) const noexcept;
  void Erase(const void* node) noexcept;
  // Empties the set and keeps its table for the next use.
  void Clear() noexcept;
  size_t Count() const noexcept { return count_; }

private:
  size_t Home(const void* node) const noexcept;
  size_t Find(const void* node) const noexcept; // capacity_ when absent
  bool Grow() noexcept;

  const void** slots_ = nullptr;
  size_t capacity_ = 0; // a power of two, or 0
  size_t count_ = 0;
};

// A layer shader being walked and its layer examined last (null before the
// first).
struct LayerFrame {
  OxNode* layerShader;
  OxLayer* layer;
};

// What the walks of one dialog keep from run to run, so that a deep scene's
// stacks and a large scene's set of examined shaders grow once rather than
// on every run. A walk empties what it takes before it uses it; the walks of
// one run follow each other and never nest.
struct WalkStorage {
  WalkStack<OxNode*> siblingRuns; // the hierarchy walk (hierarchy_walk.h)
  WalkStack<LayerFrame> layerPath;
  NodeSet examined;
  NodeSet direct; // a removal keeping layer shaders' contents: ScanRun::SitsDirectly
};

// The selected start objects of one run, and which of them have been handled
// so far. A start object that lies below another start object is reached by
// that object's walk, and the selection may list a descendant before its
// ancestor; either way each object is handled once per run.
class ScanStarts {
public:
  // False when the set could not grow (nothing changed).
  bool Add(OxNode* start) noexcept { return starts_.Insert(start); }

  // False when `node` has been handled already in this run (skip it, and in
  // a walk that goes down, its subtree too). Otherwise true, and a start
  // object is marked as handled from now on; when that mark finds no room,
  // Lost() turns true.
  bool Claim(OxNode* node) noexcept {
    if (done_.Contains(node))
      return false;
    if (starts_.Contains(node) && !done_.Insert(node))
      lost_ = true;
    return true;
  }
  // A start object may be handled twice: the run cannot vouch for its list.
  bool Lost() const noexcept { return lost_; }

private:
  NodeSet starts_;
  NodeSet done_;
  bool lost_ = false;
};

} // namespace ox
