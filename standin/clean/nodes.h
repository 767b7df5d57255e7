// What `standin clean` reports, as text and as json: nodes named from an
// undo step (scene/world.h, StepNode), those that went and the objects that
// moved up instead, counts per kind and id, the --report file (format
// standin-clean/1, described in the README and in `standin clean --help`),
// and the hierarchy a run's claimed moves are checked against.
#pragma once

#include "scene/world.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace standin::clean {

using Json = nlohmann::ordered_json;

// A kind ("tag", ... as StepNode and the census name them) and a type id,
// ordered as the dialog orders kinds, then by id.
struct KindId {
  std::string kind;
  int32_t id = 0;
  int Rank() const;
  bool operator<(const KindId& other) const;
  bool operator==(const KindId& other) const { return kind == other.kind && id == other.id; }
};
using Counts = std::map<KindId, size_t>;
size_t CountIn(const Counts& counts, const std::string& kind, int32_t id);
// "5 tags of 1057311, 1 tag of 5612"
std::string PerKindAndId(const Counts& counts);
Json CountsJson(const Counts& counts);

// Where a node was, as a person finds it: "Set/Vase/Rim" (object),
// "Set/Vase #Drift" (tag), "Concrete / channel 0: Mix / layer 1: Grime"
// (shader), "Glow" (videopost); each name escaped by the name rule
// (core/escape.h), so that `/`, ` #`, ` / ` and ` -> ` are only ever ours.
std::string Where(const StepNode& node);
// Its line in the text report: a node the run removed itself at 4
// spaces; one that went along inside it at 6, with '+', its kind and type; an
// object moved up as "FROM -> TO (moves up)" at 4. A tag whose object the
// line above named (`objectShown`) leaves the path out: "      #Drift" (at
// 6), "      + tag #Phong [5612]".
std::string NodeLine(const StepNode& node, bool objectShown = false);
// Its entry in the json report.
Json NodeJson(const StepNode& node);
// The same as Compact(NodeJson(node)), written directly (one a removed node).
std::string NodeJsonLine(const StepNode& node);

// Each object of the active document with its parent (null at the top
// level), by handle and sorted by it: handles stay with moved objects and die
// with deleted ones, so this image taken before a run shows which objects the
// run put under another parent. 16 bytes an object, held once: a run over
// ten million objects must not double the scene's memory to check itself.
using Parents = std::vector<std::pair<const OxNode*, const OxNode*>>;
Parents ObjectParents();
// The objects of the active document whose parent is not the one `before`
// holds for them (objects `before` does not hold are not counted).
std::set<const OxNode*> NewParents(const Parents& before);

// One line of compact json (invalid UTF-8 replaced, never an exception;
// characters that hide or reorder text as \uNNNN: core/escape.h).
std::string Compact(const Json& value);

} // namespace standin::clean
