// The census of a scene file, counted as the file streams through the one
// reader the loader uses (so both read exactly the same files), without
// building a document.
//
// Counts live in flat tables, at the reader's pace: a node finds its type's
// tally through the last type of its kind (nodes of one kind mostly share a
// type) or an open-addressed table, and a tally counts the names of its
// nodes in a table of its own, bounded to the first kNodeNamesCounted
// distinct names (a later new name costs a hash and a probe, nothing kept).
#include "scene/scene_reader.h"
#include "scene/world.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>

namespace standin {
namespace {

using namespace scene;

uint64_t PairKey(int32_t a, int32_t b) {
  return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

// Open addressing, linear probing, at most half full. `Slot` says whether a
// slot is empty and what it holds.
template <class Slot> class FlatTable {
public:
  explicit FlatTable(size_t slots) : slots_(slots) {}
  // The slot of the first entry for which `same` holds, or the empty slot
  // where it would go (there is one: the table is at most half full).
  template <class Same> Slot* Find(uint64_t hash, Same&& same) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
      if (slots_[i].Empty() || same(slots_[i]))
        return &slots_[i];
  }
  // After a new entry went in: doubles the table (up to `limit` slots) when
  // half full, re-placing the entries by `hashOf`.
  template <class HashOf> void Added(size_t limit, HashOf&& hashOf) {
    if (2 * ++size_ < slots_.size() || slots_.size() >= limit)
      return;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (!slot.Empty())
        *Find(hashOf(slot), [](const Slot&) { return false; }) = slot;
  }

private:
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

// The names of one type's nodes with how often each is met: the first
// kNodeNamesCounted distinct names exactly, later new ones not at all.
class NameTally {
public:
  void Count(std::string_view name) {
    const uint64_t hash = std::hash<std::string_view>()(name);
    Slot* slot =
        table_.Find(hash, [&](const Slot& s) { return s.hash == hash && names_[s.index].name == name; });
    if (!slot->Empty()) {
      ++names_[slot->index].count;
      return;
    }
    if (names_.size() >= kNodeNamesCounted)
      return;
    *slot = {hash, uint32_t(names_.size())};
    names_.push_back({std::string(name), 1});
    table_.Added(kSlots, [](const Slot& s) { return s.hash; });
  }

  // The most common name and how many carry it; of equally common ones
  // the first in byte order.
  std::pair<std::string, size_t> Best() const {
    const Named* best = nullptr;
    for (const Named& named : names_)
      if (best == nullptr || named.count > best->count ||
          (named.count == best->count && named.name < best->name))
        best = &named;
    return best != nullptr ? std::pair(best->name, best->count) : std::pair(std::string(), size_t(0));
  }

private:
  static constexpr size_t kSlots = 2 * kNodeNamesCounted;
  struct Named {
    std::string name;
    size_t count;
  };
  struct Slot {
    uint64_t hash = 0;
    uint32_t index = UINT32_MAX;
    bool Empty() const { return index == UINT32_MAX; }
  };
  std::vector<Named> names_;
  FlatTable<Slot> table_{4};
};

struct Tally {
  uint64_t key; // (census kind, type id)
  size_t count = 0;
  NameTally names;
};

// Which shaders the plug-in's walk never meets (CensusEntry::beyondReach).
// Every shader it can miss is held in a reflectance channel's own slot, at
// any depth below it: only those are kept, so memory grows with them alone.
// Items are tokens, never dereferenced: a material by its number, a shader
// the walk meets anyway, or one of those kept by its index.
class Reach {
public:
  static void* Material(size_t number) { return Token(number, kMaterial); }
  void* Shader(void* owner, Held held, int32_t slot) {
    if (held == Held::Channel && slot == OX_CHANNEL_REFLECTANCE && Tag(owner) == kMaterial)
      return Keep(Index(owner), kNone);
    if (held == Held::Layer && Tag(owner) == kKept)
      return Keep(kept_[Index(owner)].material, Index(owner));
    return Token(0, kMet);
  }
  void Typed(void* token, int32_t type) {
    if (Tag(token) == kKept)
      kept_[Index(token)].type = type;
  }
  // A reference resolved: a material's reflectance entry (the walk takes
  // only shaders the material holds itself) or a layer of a layer shader.
  void Link(void* holder, void* target) {
    if (Tag(target) != kKept)
      return;
    Kept& shader = kept_[Index(target)];
    if (Tag(holder) == kMaterial ? shader.parent == kNone && Index(holder) == shader.material
                                 : Tag(holder) == kMet)
      shader.met = true;
    else if (Tag(holder) == kKept)
      links_.push_back({Index(holder), Index(target)});
  }
  // Calls `beyond(type)` for every kept shader the walk never meets.
  template <class F> void ForEachBeyond(F&& beyond) {
    std::vector<std::vector<size_t>> next(kept_.size());
    for (size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].parent != kNone)
        next[kept_[i].parent].push_back(i);
    for (const auto& [from, to] : links_)
      next[from].push_back(to);
    std::vector<size_t> stack;
    for (size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].met)
        stack.push_back(i);
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      for (size_t j : next[i])
        if (!kept_[j].met) {
          kept_[j].met = true;
          stack.push_back(j);
        }
    }
    for (const Kept& shader : kept_)
      if (!shader.met)
        beyond(shader.type);
  }

private:
  static constexpr uintptr_t kMaterial = 1, kMet = 2, kKept = 3;
  static constexpr size_t kNone = SIZE_MAX;
  struct Kept {
    size_t material, parent;
    int32_t type = 0;
    bool met = false;
  };
  static void* Token(size_t index, uintptr_t tag) {
    return reinterpret_cast<void*>((uintptr_t(index) << 2) | tag);
  }
  static uintptr_t Tag(void* token) { return reinterpret_cast<uintptr_t>(token) & 3; }
  static size_t Index(void* token) { return size_t(reinterpret_cast<uintptr_t>(token) >> 2); }
  void* Keep(size_t material, size_t parent) {
    kept_.push_back({material, parent});
    return Token(kept_.size() - 1, kKept);
  }
  std::vector<Kept> kept_;
  std::vector<std::pair<size_t, size_t>> links_;
};

class Counter final : public SceneSink {
public:
  void* BeginNode(NodeKind node, void* owner, Held held, int32_t slot) override {
    if (node == NodeKind::Material)
      return Reach::Material(materials_++);
    return node == NodeKind::Shader ? reach_.Shader(owner, held, slot) : nullptr;
  }

  void EndNode(void* item, NodeKind node, int32_t type, std::string_view name, bool) override {
    Tally& tally = TallyOf(node, type);
    ++tally.count;
    tally.names.Count(name);
    if (node == NodeKind::Shader)
      reach_.Typed(item, type);
  }

  // A layer's item is its layer shader's, so that a link from it is told
  // by where that shader sits.
  void* BeginLayer(void* layerShader) override { return layerShader; }
  void Link(void* holder, int32_t, void* target) override { reach_.Link(holder, target); }

  void Plugin(int32_t id, int32_t typeCode, std::string_view name) override {
    registry_.emplace(PairKey(id, typeCode), name);
  }

  std::vector<CensusEntry> Entries();

private:
  Reach reach_;
  size_t materials_ = 0;

  static CensusKind KindOf(NodeKind node) {
    switch (node) {
    case NodeKind::Tag: return CensusKind::Tag;
    case NodeKind::Shader: return CensusKind::Shader;
    case NodeKind::Videopost: return CensusKind::Videopost;
    case NodeKind::Material: return CensusKind::Material;
    default: return CensusKind::Object;
    }
  }

  Tally& TallyOf(NodeKind node, int32_t type) {
    const auto kind = size_t(KindOf(node));
    const uint64_t key = PairKey(int32_t(kind), type);
    if (last_[kind] < tallies_.size() && tallies_[last_[kind]].key == key)
      return tallies_[last_[kind]];
    Slot* slot = index_.Find(Mix(key), [&](const Slot& s) { return tallies_[s.index].key == key; });
    if (!slot->Empty()) {
      last_[kind] = slot->index;
      return tallies_[slot->index];
    }
    last_[kind] = tallies_.size();
    *slot = {uint32_t(tallies_.size())};
    tallies_.push_back(Tally{key, 0, {}});
    index_.Added(SIZE_MAX, [&](const Slot& s) { return Mix(tallies_[s.index].key); });
    return tallies_.back();
  }

  static uint64_t Mix(uint64_t key) { return (key ^ (key >> 29)) * 0x9E3779B97F4A7C15u >> 16; }

  struct Slot {
    uint32_t index = UINT32_MAX;
    bool Empty() const { return index == UINT32_MAX; }
  };
  std::vector<Tally> tallies_;
  FlatTable<Slot> index_{16};
  std::array<size_t, 5> last_ = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
  std::unordered_map<uint64_t, std::string> registry_; // (id, type code) -> name
};

std::vector<CensusEntry> Counter::Entries() {
  std::map<int32_t, size_t> beyond; // shaders by type
  reach_.ForEachBeyond([&](int32_t type) { ++beyond[type]; });
  std::vector<CensusEntry> entries;
  entries.reserve(tallies_.size());
  for (const Tally& tally : tallies_) {
    CensusEntry entry;
    entry.kind = CensusKind(int32_t(tally.key >> 32));
    entry.typeId = int32_t(uint32_t(tally.key));
    entry.count = tally.count;
    if (auto it = registry_.find(PairKey(entry.typeId, CensusTypeCode(entry.kind))); it != registry_.end()) {
      entry.known = true;
      entry.registryName = it->second;
    }
    std::tie(entry.nodeName, entry.nodeNameCount) = tally.names.Best();
    if (entry.kind == CensusKind::Shader)
      if (auto it = beyond.find(entry.typeId); it != beyond.end())
        entry.beyondReach = it->second;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const CensusEntry& a, const CensusEntry& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.typeId < b.typeId;
  });
  return entries;
}

template <class Read> bool Count(Read&& read, std::vector<CensusEntry>& entries, std::string& error) {
  Counter counter;
  if (const SceneError failed = read(counter)) {
    error = Render(failed);
    return false;
  }
  entries = counter.Entries();
  error.clear();
  return true;
}

} // namespace

bool CensusSceneFile(const std::string& path, std::vector<CensusEntry>& entries, std::string& error) {
  return Count([&](Counter& counter) { return ReadSceneFile(path, counter); }, entries, error);
}

bool CensusSceneString(std::string_view json, std::vector<CensusEntry>& entries, std::string& error) {
  return Count([&](Counter& counter) { return ReadSceneText(json, counter); }, entries, error);
}

} // namespace standin
