// The census of a scene file, counted as the file streams through the same
// grammar the loader uses (so both read exactly the same files), without
// building a document.
#include "scene/scene_reader.h"
#include "scene/world.h"

#include <algorithm>
#include <unordered_map>

namespace standin {
namespace {

using namespace scene;

uint64_t PairKey(int32_t a, int32_t b) {
  return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

class Counter final : public SceneSink {
public:
  void* BeginNode(NodeKind, void*, Held, int32_t) override { return nullptr; }

  void EndNode(void*, NodeKind node, int32_t type, std::string& name, bool) override {
    CensusKind kind;
    switch (node) {
    case NodeKind::Object: kind = CensusKind::Object; break;
    case NodeKind::Tag: kind = CensusKind::Tag; break;
    case NodeKind::Shader: kind = CensusKind::Shader; break;
    case NodeKind::Videopost: kind = CensusKind::Videopost; break;
    case NodeKind::Material: kind = CensusKind::Material; break;
    default: return;
    }
    Tally& tally = tallies_[PairKey(int32_t(kind), type)];
    ++tally.count;
    auto it = tally.names.find(name);
    if (it != tally.names.end())
      ++it->second.count;
    else if (tally.names.size() < kNodeNamesCounted)
      tally.names.emplace(std::move(name), NameCount{1});
  }

  void Plugin(int32_t id, int32_t typeCode, std::string& name) override {
    registry_.emplace(PairKey(id, typeCode), std::move(name));
  }

  bool CanRestart() const override { return true; }
  void Restart() override {
    tallies_.clear();
    registry_.clear();
  }

  std::vector<CensusEntry> Entries() const {
    std::vector<CensusEntry> entries;
    entries.reserve(tallies_.size());
    for (const auto& [key, tally] : tallies_) {
      CensusEntry entry;
      entry.kind = CensusKind(int32_t(key >> 32));
      entry.typeId = int32_t(uint32_t(key));
      entry.count = tally.count;
      if (auto it = registry_.find(PairKey(entry.typeId, CensusTypeCode(entry.kind)));
          it != registry_.end()) {
        entry.known = true;
        entry.registryName = it->second;
      }
      const std::pair<const std::string, NameCount>* best = nullptr;
      for (const auto& named : tally.names)
        if (best == nullptr || named.second.count > best->second.count ||
            (named.second.count == best->second.count && named.first < best->first))
          best = &named;
      if (best != nullptr)
        entry.nodeName = best->first;
      entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const CensusEntry& a, const CensusEntry& b) {
      return a.kind != b.kind ? a.kind < b.kind : a.typeId < b.typeId;
    });
    return entries;
  }

private:
  struct NameCount {
    size_t count;
  };
  struct Tally {
    size_t count = 0;
    std::unordered_map<std::string, NameCount> names;
  };
  std::unordered_map<uint64_t, Tally> tallies_;        // (kind, type id)
  std::unordered_map<uint64_t, std::string> registry_; // (id, type code) -> name
};

template <class Read> bool Count(Read&& read, std::vector<CensusEntry>& entries) {
  Counter counter;
  if (!read(counter))
    return false;
  entries = counter.Entries();
  return true;
}

} // namespace

bool CensusSceneFile(const std::string& path, std::vector<CensusEntry>& entries, std::string& error) {
  return Count([&](Counter& counter) { return ReadSceneFile(path, counter, error); }, entries);
}

bool CensusSceneString(std::string_view json, std::vector<CensusEntry>& entries, std::string& error) {
  return Count([&](Counter& counter) { return ReadSceneText(json, counter, error); }, entries);
}

} // namespace standin
