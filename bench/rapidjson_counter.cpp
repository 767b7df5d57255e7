// The limit the census is measured against: RapidJSON's own SAX reader,
// reading a scene file through its 1 MB chunked file stream with the
// census's flags (iterative, so depth does not deepen the call stack; stop
// after the document), counting the same type codes the census counts
// (objects at any depth, their tags, materials, the shaders of materials at
// any depth, videoposts) with a stack of one byte per open container. Nothing else:
// no UTF-8 check, no grammar, no names, no error text.
//
//   rapidjson_counter [--recursive] SCENE.json
//
// --recursive reads with RapidJSON's recursive parser (its fastest, which the
// census cannot use: a deep file would deepen the call stack).
//
// Prints `kind id count` per type (by kind, then id), then `bytes N`. Exit
// status 1 when RapidJSON refuses the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// What an open container is; lists name what they hold.
enum Frame : uint8_t {
  kOther,
  kRoot,
  kObjectList,
  kObject,
  kTagList,
  kTag,
  kMaterialList,
  kMaterial,
  kChannels,
  kShaderList,
  kShader,
  kLayerList,
  kLayer,
  kRenderSettings,
  kVideopostList,
  kVideopost,
};

// The census's kinds, in its order.
enum Kind : uint8_t { kTagKind, kShaderKind, kObjectKind, kVideopostKind, kMaterialKind, kNoKind };
constexpr const char* kKindNames[] = {"tag", "shader", "object", "videopost", "material"};

Kind KindOf(uint8_t frame) {
  switch (frame) {
  case kObject: return kObjectKind;
  case kTag: return kTagKind;
  case kShader: return kShaderKind;
  case kVideopost: return kVideopostKind;
  case kMaterial: return kMaterialKind;
  default: return kNoKind;
  }
}

class Counter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Counter> {
public:
  bool StartObject() {
    stack_.push_back(NextValue());
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    stack_.pop_back();
    return true;
  }
  bool StartArray() {
    stack_.push_back(NextValue());
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    stack_.pop_back();
    return true;
  }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    member_ = kOther;
    typeOf_ = kNoKind;
    switch (stack_.back()) {
    case kRoot:
      member_ = key == "objects"          ? kObjectList
                : key == "materials"      ? kMaterialList
                : key == "renderSettings" ? kRenderSettings
                                          : kOther;
      break;
    case kObject: member_ = key == "tags" ? kTagList : key == "children" ? kObjectList : kOther; break;
    case kMaterial:
      member_ = key == "channels" ? kChannels : key == "reflectance" ? kShaderList : kOther;
      break;
    case kChannels: member_ = kShader; break;
    case kShader: member_ = key == "layers" ? kLayerList : kOther; break;
    case kLayer: member_ = key == "shader" ? kShader : kOther; break;
    case kRenderSettings: member_ = key == "videoposts" ? kVideopostList : kOther; break;
    default: break;
    }
    if (key == "type")
      typeOf_ = KindOf(stack_.back());
    return true;
  }

  bool Int(int value) { return Number(value); }
  bool Uint(unsigned value) { return Number(int64_t(value)); }
  bool Int64(int64_t value) { return Number(value); }
  bool Uint64(uint64_t) { return Scalar(); }
  bool Null() { return Scalar(); }
  bool Bool(bool) { return Scalar(); }
  bool Double(double) { return Scalar(); }
  bool String(const char*, rapidjson::SizeType, bool) { return Scalar(); }

  void Print() const {
    std::vector<std::pair<uint64_t, uint64_t>> rows(counts_.begin(), counts_.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      const auto kind = [](uint64_t key) { return key >> 32; };
      const auto id = [](uint64_t key) { return int32_t(uint32_t(key)); };
      return kind(a.first) != kind(b.first) ? kind(a.first) < kind(b.first) : id(a.first) < id(b.first);
    });
    for (const auto& [key, count] : rows)
      std::printf("%s %d %llu\n", kKindNames[key >> 32], int32_t(uint32_t(key)), (unsigned long long)count);
  }

private:
  // The frame of a container that begins now: a list's entries are what it
  // holds, an object's member what its key said.
  uint8_t NextValue() const {
    if (stack_.empty())
      return kRoot;
    switch (stack_.back()) {
    case kObjectList: return kObject;
    case kTagList: return kTag;
    case kMaterialList: return kMaterial;
    case kShaderList: return kShader;
    case kLayerList: return kLayer;
    case kVideopostList: return kVideopost;
    default: return member_;
    }
  }
  bool Number(int64_t value) {
    if (typeOf_ != kNoKind && value >= INT32_MIN && value <= INT32_MAX)
      ++counts_[(uint64_t(typeOf_) << 32) | uint32_t(int32_t(value))];
    return Scalar();
  }
  bool Scalar() {
    typeOf_ = kNoKind;
    return true;
  }

  std::vector<uint8_t> stack_;
  uint8_t member_ = kOther;
  Kind typeOf_ = kNoKind;
  std::unordered_map<uint64_t, uint64_t> counts_; // (kind, type id) -> nodes
};

} // namespace

int main(int argc, char** argv) {
  const bool recursive = argc == 3 && std::string_view(argv[1]) == "--recursive";
  if (argc != 2 && !recursive) {
    std::fprintf(stderr, "usage: rapidjson_counter [--recursive] SCENE.json\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::perror(path);
    return 2;
  }
  static char buffer[1 << 20];
  rapidjson::FileReadStream stream(file, buffer, sizeof buffer);
  Counter counter;
  rapidjson::Reader reader;
  const rapidjson::ParseResult result =
      recursive
          ? reader.Parse<rapidjson::kParseStopWhenDoneFlag>(stream, counter)
          : reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, counter);
  const size_t bytes = stream.Tell();
  std::fclose(file);
  if (result.IsError()) {
    std::fprintf(stderr, "%s: RapidJSON refused the file at byte %zu (code %d)\n", path, result.Offset(),
                 int(result.Code()));
    return 1;
  }
  counter.Print();
  std::printf("bytes %zu\n", bytes);
  return 0;
}
