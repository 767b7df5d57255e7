// What a scene file says a run must show, worked out from the file's JSON
// alone. This walk is written afresh here on purpose: it shares no code with
// the module's scans nor with the stand-in's model, so a fault in either
// cannot hide itself by agreeing with itself.
#pragma once

#include "host/ox_dialog.h"
#include "scene/world.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fuzz {

using Json = nlohmann::json;
using ListRows = std::vector<std::vector<std::string>>;

// The rows of a "Generate List" run (cells as the list draws them) over the
// active document saved as `scene`. `type` and `scope`: the drop-downs'
// values (ox_dialog.h); `id`: the identifier.
ListRows ExpectedList(const Json& scene, OxPluginKind type, OxScope scope, int32_t id);

// The rows a removal with "Do Not Remove Shaders in a Layer Shader" leaves:
// the shaders of `id` reached only through layer shaders, each where the walk
// first meets it. A shader held directly by a material the run walks (in a
// channel, or a reflectance entry of the material's own) goes, whatever
// layer links it too, and makes no row.
ListRows ExpectedKept(const Json& scene, OxScope scope, int32_t id);

// How many shaders of `id` the materials of the scope hold directly (in a
// channel or an own reflectance entry): none is left after any removal.
size_t DirectShaders(const Json& scene, OxScope scope, int32_t id);

// What "Identify Plugin" says about `id` over the saved scene: the message
// (as the host prints it) starts with `lead`; when `names` is not empty it
// goes on with one of them and ends with ".", else `lead` is all that is
// checked. The first kind holding an instance (tag, shader, object,
// videopost) answers, by the registry's name or, without one, by the name of
// one of its instances; with none the registry answers.
struct Identification {
  std::string lead;
  std::vector<std::string> names;
};
Identification ExpectedIdentification(const Json& scene, int32_t id);

// How many tags, objects or videoposts of `id` the scene holds (none for
// another kind).
size_t CountInstances(const Json& scene, OxPluginKind type, int32_t id);

// The census of a scene file: every type id per kind with its count and
// whether the registry knows it, sorted by kind (in CensusKind's order) and
// id. The walk keeps its own stack (files may nest deep).
struct TypeCount {
  standin::CensusKind kind = standin::CensusKind::Object;
  int32_t id = 0;
  size_t count = 0;
  bool known = false;
  bool operator==(const TypeCount&) const = default;
};
std::vector<TypeCount> CountTypes(const Json& scene);

} // namespace fuzz
