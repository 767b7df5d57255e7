// The scene-file grammar (format in the design notes), shared by the loader
// and the census so that both accept and refuse exactly the same files.
//
// ReadScene streams the JSON through nlohmann's SAX interface, checks every
// key, type and bound, resolves references by uid at the end, and tells a
// sink what the file holds as it goes. It keeps one small frame per open JSON
// container and, for references, their uids and a shared path tree, never a
// parsed document: memory grows with nesting depth and the number of uids,
// not with the file's size. A file is read in chunks, never whole.
//
// Errors are one line, "PATH: message" with the JSON path of the offending
// key or value ("(top level)" when there is none). After an error the sink
// has seen part of the file; it throws that away.
//
// Every token is bounded long before any library's limit (RapidJSON counts a
// string's length in 32 bits): a string or key longer than kMaxStringBytes
// once its escapes are decoded, or a number longer than kMaxNumberChars, is
// refused with "PATH: a string longer than 65536 bytes" (a key: "PATH: a key
// longer than ...", PATH the object's; "a number longer than ..."), and
// neither reader holds more than a few times the bound of one token. Nothing
// but JSON whitespace may follow the document: a NUL byte, which nlohmann's
// reader would take for the end of its input, is refused wherever it stands
// outside a string.
#pragma once

#include "scene/model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin::scene {

#ifndef ORPHANEX_SMALL_SCENE_BOUNDS
// Names are what a user types into a host; uids are ours ("S7") or another
// tool's keys. 64 KiB is a hundred times the longest name a scene needs, and
// keeps the census's node-name counts (256 names a type) within 16 MiB a type.
constexpr size_t kMaxStringBytes = size_t(1) << 16;
// No number of the grammar is longer than 20 characters; longer ones are
// refused in any case, this only bounds what a reader holds to say so.
constexpr size_t kMaxNumberChars = size_t(1) << 16;
// nlohmann's reader reads a file, or a text, this much at a time.
constexpr size_t kReadChunk = size_t(1) << 20;
#else
// The fuzz build: bounds and chunks that inputs of a few KiB reach.
constexpr size_t kMaxStringBytes = 64;
constexpr size_t kMaxNumberChars = 64;
constexpr size_t kReadChunk = 7;
#endif

// What a reader is told, in file order. Items are the sink's own (the loader
// answers nodes, the census null); a null owner is the document.
class SceneSink {
public:
  virtual ~SceneSink() = default;
  // A node's JSON object opens. `owner`: the parent object, the tag's object,
  // the material (channel `slot`, reflectance entry `slot`), the layer shader
  // (layer `slot`) or the render settings; null for top-level objects and
  // materials.
  virtual void* BeginNode(NodeKind kind, void* owner, Held held, int32_t slot) = 0;
  // Its object closes: name and type are there (checked); `name` may be moved.
  virtual void EndNode(void* node, NodeKind kind, int32_t type, std::string& name, bool selected) = 0;
  // A channel exists (before its shader, if it has one).
  virtual void AddChannel(void*, int32_t) {}
  // A reflectance entry (index = entries before it), empty until linked.
  virtual void AddReflectanceEntry(void*) {}
  // A layer of a layer shader opens / closes.
  virtual void* BeginLayer(void*) { return nullptr; }
  virtual void EndLayer(void*, int32_t, LayerContent, int32_t) {}
  // `renderSettings` is an object (the videoposts' owner) / is null.
  virtual void* RenderSettings() { return nullptr; }
  virtual void NoRenderSettings() {}
  virtual void Plugin(int32_t id, int32_t typeCode, std::string& name) = 0;
  // After the whole file: a reference resolved (holder: the material with
  // entry `slot`, or the layer with slot -1), and every uid with its node.
  virtual void Link(void*, int32_t, void*) {}
  virtual void Uid(void*, const std::string&) {}

  // A sink that can forget all it was told and start over (the census) is
  // read faster: see ReadSceneFile.
  virtual bool CanRestart() const { return false; }
  virtual void Restart() {}
};

// True when the text is a readable scene; false with `error` otherwise.
//
// A sink that can restart is told the file by a faster JSON reader first
// (RapidJSON's SAX reader, streaming in chunks as well); only when that one
// refuses the file does the sink restart and nlohmann's reader read it again.
// Whatever the faster reader accepts, nlohmann's accepts with the same events
// (its refusals are a superset: a lone low surrogate escape is refused by the
// events, trailing bytes by the reader's end), so the outcome and every error
// are those of the exact reading.
bool ReadSceneText(std::string_view text, SceneSink& sink, std::string& error);
// The same for a file, read in chunks.
bool ReadSceneFile(const std::string& path, SceneSink& sink, std::string& error);

} // namespace standin::scene
