// The scene-file format as one table (what it means: README, "Scene files").
//
// Every JSON object of a scene file is of a context. A context lists its keys
// in the order the writer writes them, with what each key's value must be
// (its shape; for an object or a list, the context of what it holds) and
// which keys must be there. The reader checks a file against these rows
// (scene_reader.cpp) and the writer writes from them (scene_writer.cpp), so
// each key is spelt here and nowhere else. The rules that tie two keys of one
// object together (a reference entry holds `ref` alone, a layer one content)
// are the reader's.
#pragma once

#include "scene/model.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace standin::scene::format {

// Every key of the format, once. A material's channels are keyed by index.
enum class Word : uint8_t {
  Plugins,
  Objects,
  Materials,
  RenderSettings,
  Id,
  Type,
  Name,
  Uid,
  Selected,
  Tags,
  Children,
  Channels,
  Reflectance,
  Layers,
  Ref,
  Kind,
  Shader,
  Value,
  Videoposts,
  Channel0, // then one word per channel, up to the last
  None = Channel0 + OX_CHANNEL_COUNT,
};
constexpr size_t kWords = size_t(Word::None);

constexpr std::array<std::string_view, kWords> kWordText = {
    "plugins",     "objects", "materials",  "renderSettings",
    "id",          "type",    "name",       "uid",
    "selected",    "tags",    "children",   "channels",
    "reflectance", "layers",  "ref",        "kind",
    "shader",      "value",   "videoposts", "0",
    "1",           "2",       "3",          "4",
    "5",           "6",       "7",          "8",
    "9",           "10",      "11",         "12",
    "13",          "14"};
static_assert(kWordText.back() == std::string_view("14") && OX_CHANNEL_COUNT == 15,
              "one key per channel, \"0\" up to the last");

constexpr std::string_view Text(Word word) {
  return kWordText[size_t(word)];
}
constexpr Word ChannelWord(int index) {
  return Word(int(Word::Channel0) + index);
}
constexpr int ChannelIndex(Word word) {
  return int(word) - int(Word::Channel0);
}

// What a key's value must be.
enum class Shape : uint8_t {
  String,       // at most kMaxStringBytes once decoded
  TypeId,       // an integer from 0 to 2^31 - 1 (a plug-in id)
  Int32,        // any 32-bit integer
  Bool,         // true or false
  Object,       // an object of `child`
  ObjectOrNull, // an object of `child`, or null
  List,         // an array of objects of `child`
  ListOrNull,   // an array of objects of `child` and nulls
};

enum class Ctx : uint8_t {
  Root,
  Plugin,
  Object,
  Tag,
  Material,
  Channels,  // a material's channels by index
  ReflEntry, // a reflectance entry: a shader, or {"ref": uid}
  Shader,
  Layer,
  Render, // render settings
  Videopost,
  Count,
};

struct Row {
  Word word;
  Shape shape;
  Ctx child = Ctx::Count; // what an object or list holds
};

namespace rows {
constexpr Row kRoot[] = {{Word::Plugins, Shape::List, Ctx::Plugin},
                         {Word::Objects, Shape::List, Ctx::Object},
                         {Word::Materials, Shape::List, Ctx::Material},
                         {Word::RenderSettings, Shape::ObjectOrNull, Ctx::Render}};
// Plug-in ids are positive in every host; the type code is whatever the
// host's registry holds.
constexpr Row kPlugin[] = {
    {Word::Id, Shape::TypeId}, {Word::Type, Shape::Int32}, {Word::Name, Shape::String}};
constexpr Row kObject[] = {{Word::Name, Shape::String},         {Word::Type, Shape::TypeId},
                           {Word::Uid, Shape::String},          {Word::Selected, Shape::Bool},
                           {Word::Tags, Shape::List, Ctx::Tag}, {Word::Children, Shape::List, Ctx::Object}};
constexpr Row kLeaf[] = {
    {Word::Name, Shape::String}, {Word::Type, Shape::TypeId}, {Word::Uid, Shape::String}};
constexpr Row kMaterial[] = {{Word::Name, Shape::String},
                             {Word::Type, Shape::TypeId},
                             {Word::Uid, Shape::String},
                             {Word::Selected, Shape::Bool},
                             {Word::Channels, Shape::Object, Ctx::Channels},
                             {Word::Reflectance, Shape::ListOrNull, Ctx::ReflEntry}};
constexpr std::array<Row, OX_CHANNEL_COUNT> kChannels = [] {
  std::array<Row, OX_CHANNEL_COUNT> out{};
  for (int i = 0; i < OX_CHANNEL_COUNT; ++i)
    out[size_t(i)] = {ChannelWord(i), Shape::ObjectOrNull, Ctx::Shader};
  return out;
}();
constexpr Row kShader[] = {{Word::Name, Shape::String},
                           {Word::Type, Shape::TypeId},
                           {Word::Uid, Shape::String},
                           {Word::Layers, Shape::List, Ctx::Layer}};
constexpr Row kReflEntry[] = {{Word::Name, Shape::String},
                              {Word::Type, Shape::TypeId},
                              {Word::Uid, Shape::String},
                              {Word::Layers, Shape::List, Ctx::Layer},
                              {Word::Ref, Shape::String}};
// `kind` is the host's int32 parameter; shader, ref and value: one of them,
// in a layer of kind 2.
constexpr Row kLayer[] = {{Word::Kind, Shape::Int32},
                          {Word::Shader, Shape::ObjectOrNull, Ctx::Shader},
                          {Word::Ref, Shape::String},
                          {Word::Value, Shape::Int32}};
constexpr Row kRender[] = {{Word::Videoposts, Shape::List, Ctx::Videopost}};
} // namespace rows

struct Context {
  std::span<const Row> rows;
  uint32_t required = 0; // a bit per row index
};

constexpr uint32_t Bits(std::initializer_list<int> indices) {
  uint32_t bits = 0;
  for (int i : indices)
    bits |= 1u << i;
  return bits;
}

// Indexed by Ctx. Nodes need their name and type (rows 0 and 1); a
// reflectance entry that is a reference needs nothing else (the reader's rule).
constexpr std::array<Context, size_t(Ctx::Count)> kContexts = {{
    {rows::kRoot, 0},
    {rows::kPlugin, Bits({0, 1, 2})},
    {rows::kObject, Bits({0, 1})},
    {rows::kLeaf, Bits({0, 1})},
    {rows::kMaterial, Bits({0, 1})},
    {rows::kChannels, 0},
    {rows::kReflEntry, Bits({0, 1})},
    {rows::kShader, Bits({0, 1})},
    {rows::kLayer, Bits({0})},
    {rows::kRender, 0},
    {rows::kLeaf, Bits({0, 1})},
}};
static_assert(kContexts[size_t(Ctx::Videopost)].rows.data() == rows::kLeaf);

constexpr const Context& ContextOf(Ctx ctx) {
  return kContexts[size_t(ctx)];
}

// The row of `word` in `ctx`, or -1 when the context has no such key.
constexpr auto kRowIndex = [] {
  std::array<std::array<int8_t, kWords>, size_t(Ctx::Count)> index{};
  for (auto& row : index)
    row.fill(-1);
  for (size_t c = 0; c < size_t(Ctx::Count); ++c)
    for (size_t r = 0; r < kContexts[c].rows.size(); ++r)
      index[c][size_t(kContexts[c].rows[r].word)] = int8_t(r);
  return index;
}();
constexpr int RowIndex(Ctx ctx, Word word) {
  return word == Word::None ? -1 : kRowIndex[size_t(ctx)][size_t(word)];
}

// ---- key lookup -----------------------------------------------------------------

// A perfect hash of the words (checked below): a key is matched by one table
// look-up and one comparison, whatever context it is read in.
constexpr size_t kHashSlots = 64;
constexpr size_t KeyHash(std::string_view key) {
  const auto at = [&](size_t i) { return size_t(static_cast<unsigned char>(key[i])); };
  return (at(0) + 10 * at(key.size() - 1) + 9 * at(key.size() / 2) + 4 * key.size()) % kHashSlots;
}
constexpr auto kHashTable = [] {
  std::array<Word, kHashSlots> table{};
  table.fill(Word::None);
  for (size_t w = 0; w < kWords; ++w)
    table[KeyHash(kWordText[w])] = Word(w);
  return table;
}();
constexpr bool HashIsPerfect() {
  for (size_t w = 0; w < kWords; ++w)
    if (kHashTable[KeyHash(kWordText[w])] != Word(w))
      return false;
  return true;
}
static_assert(HashIsPerfect(), "two keys share a slot: choose other factors in KeyHash");

// The word a key spells, or Word::None.
constexpr Word WordOf(std::string_view key) {
  if (key.empty())
    return Word::None;
  const Word word = kHashTable[KeyHash(key)];
  return word != Word::None && kWordText[size_t(word)] == key ? word : Word::None;
}

} // namespace standin::scene::format
