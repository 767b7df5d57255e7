// Reading scene files: the one reader that the loader, the census and clean
// all use, so that they accept and refuse exactly the same files, with the
// same error.
//
// ReadSceneText / ReadSceneFile stream the JSON through RapidJSON's SAX
// reader (json_input.h feeds it and bounds every token), check every key,
// type and value against the format's table (scene_format.h) and the rules
// that tie keys together, resolve references by uid at the end, and tell a
// sink what the file holds as it goes. They keep one small frame per open
// JSON container, the names of the open nodes and, for references, their
// uids and a shared path tree, never a parsed document: memory grows with
// nesting depth and the number of uids, not with the file's size.
//
// What is refused (scene_error.h has the codes and renders the one line):
// broken JSON, with its line and column; a string or key longer than
// kMaxStringBytes once its escapes are decoded, or a number longer than
// kMaxNumberChars, named where it stands (a key by its object); anything but
// JSON whitespace after the document (a NUL byte included); invalid UTF-8 and
// \u escapes of half a surrogate pair; and whatever the format does not
// allow. After an error the sink has seen part of the file; it throws that
// away.
#pragma once

#include "scene/json_input.h"
#include "scene/model.h"
#include "scene/scene_error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace standin::scene {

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
  // Its object closes: name and type are there (checked). `name` lives until
  // the next call.
  virtual void EndNode(void* node, NodeKind kind, int32_t type, std::string_view name, bool selected) = 0;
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
  virtual void Plugin(int32_t id, int32_t typeCode, std::string_view name) = 0;
  // After the whole file: a reference resolved (holder: the material with
  // entry `slot`, or the layer with slot -1), and every uid with its node.
  virtual void Link(void*, int32_t, void*) {}
  virtual void Uid(void*, const std::string&) {}
};

// No error (a false SceneError) when the text is a readable scene.
SceneError ReadSceneText(std::string_view text, SceneSink& sink);
// The same for a file (a pipe too), read in chunks.
SceneError ReadSceneFile(const std::string& path, SceneSink& sink);

} // namespace standin::scene
