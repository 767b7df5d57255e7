/*
 * Turns a StepNode into the report's text line, a json value or a compact json line, and keeps
 * counts per kind and id and an image of the object hierarchy. Where builds the escaped location
 * that NodeLine prints. NodeJson builds an entry through the json library; NodeJsonLine writes the
 * same keys in the same order by hand, using PutString, which hands anything not plainly printable
 * to Compact. ObjectParents must be taken before a run: NewParents walks the hierarchy again
 * afterwards and binary-searches that sorted image, so a run's moved objects can be checked
 * against it.
 */
#include "clean/nodes.h"

#include "cli/support.h"
#include "core/escape.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace standin::clean {

using cli::CountOf;

namespace {

// What happened to a node, as the report says it.
const char* ChangeName(StepChange change) {
  switch (change) {
  case StepChange::Deleted: return "deleted";
  case StepChange::MovedUp: return "movedUp";
  }
  // A value outside the two enumerators gives an empty name rather than falling off the end of the
  // function.
  return "";
}

} // namespace

// A linear scan of kKindRows; a kind with no row gets OX_KIND_COUNT as its rank.
int KindId::Rank() const {
  for (const KindRow& row : kKindRows)
    if (kind == row.name)
      return KindOrder(row.census);
  return OX_KIND_COUNT;
}

bool KindId::operator<(const KindId& other) const {
  // Compared by rank, then kind name, then id. The name keeps two kinds that share a rank apart,
  // so the order agrees with operator==.
  return std::tuple(Rank(), kind, id) < std::tuple(other.Rank(), other.kind, other.id);
}

// Looked up with find, so a key that is not there reads as 0 and the const map is never changed.
size_t CountIn(const Counts& counts, const std::string& kind, int32_t id) {
  const auto it = counts.find(KindId{kind, id});
  return it == counts.end() ? 0 : it->second;
}

namespace {

// With cut, the path starts with ".../": {"Set","Vase"} gives ".../Set/Vase", and an empty list
// gives ".../" alone.
std::string PathText(const std::vector<std::string>& names, bool cut) {
  std::string text = cut ? ".../" : "";
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : "/") + EscapeName(names[i]);
  return text;
}

} // namespace

// "Set/Vase/Rim", "Set/Vase #Drift", "Concrete / channel 0: Mix / layer 1: Grime", "Glow".
std::string Where(const StepNode& node) {
  const std::string kind = node.kind;
  if (kind == "object")
    return PathText(node.objectPath, node.pathCut);
  if (kind == "tag")
    return PathText(node.objectPath, node.pathCut) + " #" + EscapeName(node.name);
  if (kind == "shader") {
    // With no material, the text is "..." when the path was cut and "(no material)" otherwise.
    std::string text =
        node.material.empty() ? (node.pathCut ? "..." : "(no material)") : EscapeName(node.material);
    for (const ShaderHop& hop : node.shaderPath) {
      const char* where = hop.where == ShaderHop::Where::Channel       ? "channel "
                          : hop.where == ShaderHop::Where::Reflectance ? "reflectance "
                                                                       : "layer ";
      // A channel hop with index 0 and shader Mix adds " / channel 0: Mix".
      text += " / " + std::string(where) + std::to_string(hop.index) + ": " + EscapeName(hop.shader);
    }
    return text;
  }
  // Kinds other than object, tag and shader, videopost among them, are named by the node's name
  // alone.
  return EscapeName(node.name);
}

Json NodeJson(const StepNode& node) {
  Json out;
  out["change"] = ChangeName(node.change);
  out["kind"] = node.kind;
  out["id"] = node.type;
  out["name"] = node.name;
  // "within" is written only for deletions; moved nodes have no nesting to report.
  if (node.change == StepChange::Deleted)
    out["within"] = node.within;
  const std::string kind = node.kind;
  if (kind == "object")
    out["path"] = node.objectPath;
  if (kind == "tag")
    out["object"] = node.objectPath;
  if (kind == "shader") {
    // An empty material is written as null, not as "".
    out["material"] = node.material.empty() ? Json() : Json(node.material);
    Json hops = Json::array();
    for (const ShaderHop& hop : node.shaderPath) {
      const char* where = hop.where == ShaderHop::Where::Channel       ? "channel"
                          : hop.where == ShaderHop::Where::Reflectance ? "reflectance"
                                                                       : "layer";
      // Each hop is an object keyed by its place, as in {"channel":0,"shader":"Mix"}.
      hops.push_back(Json{{where, hop.index}, {"shader", hop.shader}});
    }
    out["place"] = std::move(hops);
  }
  if (node.pathCut)
    out["pathCut"] = true;
  if (node.change == StepChange::MovedUp) {
    out["to"] = node.toPath;
    if (node.toCut)
      out["toCut"] = true;
  }
  return out;
}

std::string PerKindAndId(const Counts& counts) {
  std::string text;
  for (const auto& [key, count] : counts)
    text += (text.empty() ? "" : ", ") + CountOf(count, key.kind) + " of " + std::to_string(key.id);
  return text;
}

Json CountsJson(const Counts& counts) {
  Json out = Json::array();
  for (const auto& [key, count] : counts)
    out.push_back(Json{{"kind", key.kind}, {"id", key.id}, {"count", count}});
  return out;
}

std::string NodeLine(const StepNode& node, bool objectShown) {
  // Deletions read as the headline says; a move says where to.
  if (node.change == StepChange::MovedUp)
    return "    " + Where(node) + " -> " + PathText(node.toPath, node.toCut) + " (moves up)\n";
  // The object's path once for all its tags, as `show scene` lists them.
  const bool pathless = objectShown && std::string_view(node.kind) == "tag";
  const std::string where = pathless ? "#" + EscapeName(node.name) : Where(node);
  // within 0 marks a node the run removed itself. A pathless tag goes at 6 spaces so that it sits
  // under its object's line.
  if (node.within == 0)
    return (pathless ? "      " : "    ") + where + '\n';
  return "      + " + std::string(node.kind) + " " + where + " [" + std::to_string(node.type) + "]\n";
}

namespace {

// A string as Compact(Json(text)) writes it: plain printable ASCII as it is,
// anything else through the json library (its escapes and its replacement of
// bytes that are not UTF-8), so that both ways give the same bytes.
void PutString(std::string& out, std::string_view text) {
  // Printable ASCII other than quote and backslash needs no escaping, so it is written raw. An
  // empty string counts as plain and gives "".
  const bool plain = std::all_of(text.begin(), text.end(),
                                 [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
  if (!plain) {
    out += Compact(Json(std::string(text)));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void PutNames(std::string& out, const std::vector<std::string>& names) {
  out += '[';
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      out += ',';
    PutString(out, names[i]);
  }
  out += ']';
}

} // namespace

std::string NodeJsonLine(const StepNode& node) {
  // Keys go in the order NodeJson inserts them (Json is ordered_json), so both ways of writing an
  // entry line up key for key.
  std::string out = "{\"change\":\"";
  out += ChangeName(node.change);
  out += "\",\"kind\":";
  PutString(out, node.kind);
  out += ",\"id\":" + std::to_string(node.type) + ",\"name\":";
  PutString(out, node.name);
  if (node.change == StepChange::Deleted)
    out += ",\"within\":" + std::to_string(node.within);
  const std::string_view kind = node.kind;
  // An object's names go under "path" and a tag's under "object", as in NodeJson.
  if (kind == "object" || kind == "tag") {
    out += kind == "object" ? ",\"path\":" : ",\"object\":";
    PutNames(out, node.objectPath);
  }
  if (kind == "shader") {
    out += ",\"material\":";
    if (node.material.empty())
      out += "null";
    else
      PutString(out, node.material);
    out += ",\"place\":[";
    for (size_t i = 0; i < node.shaderPath.size(); ++i) {
      const ShaderHop& hop = node.shaderPath[i];
      // Every hop except the first is preceded by a comma.
      out += i == 0 ? "{\"" : ",{\"";
      out += hop.where == ShaderHop::Where::Channel       ? "channel"
             : hop.where == ShaderHop::Where::Reflectance ? "reflectance"
                                                          : "layer";
      out += "\":" + std::to_string(hop.index) + ",\"shader\":";
      PutString(out, hop.shader);
      out += '}';
    }
    out += ']';
  }
  if (node.pathCut)
    out += ",\"pathCut\":true";
  if (node.change == StepChange::MovedUp) {
    out += ",\"to\":";
    PutNames(out, node.toPath);
    if (node.toCut)
      out += ",\"toCut\":true";
  }
  out += '}';
  return out;
}

namespace {

// Each object of the active document with its parent (null at the top level).
template <class Visit> void ForEachObjectAndParent(Visit&& visit) {
  // A stack indexed by depth that holds the current object's ancestors.
  std::vector<const OxNode*> above; // the objects above the current one, by depth
  ForEachObject(nullptr, [&](OxNode* object, int depth) {
    // Cutting the stack to the object's depth drops deeper entries, which leaves its parent at the
    // back. Visiting A (0), B (1), C (2), then D (1) leaves [A], so A is D's parent.
    above.resize(static_cast<size_t>(depth));
    visit(object, depth == 0 ? nullptr : above.back());
    above.push_back(object);
  });
}

} // namespace

Parents ObjectParents() {
  // Counted first: growing the array as it fills would hold half as much again.
  size_t count = 0;
  ForEachObject(nullptr, [&](OxNode*, int) { ++count; });
  Parents parents;
  parents.reserve(count);
  // Pairs compare by handle first, so once sorted they fit NewParents' lower_bound.
  ForEachObjectAndParent(
      [&](const OxNode* object, const OxNode* parent) { parents.emplace_back(object, parent); });
  // A scene as loaded has its handles in document order: mostly sorted.
  if (!std::is_sorted(parents.begin(), parents.end()))
    std::sort(parents.begin(), parents.end());
  return parents;
}

std::set<const OxNode*> NewParents(const Parents& before) {
  std::set<const OxNode*> moved;
  ForEachObjectAndParent([&](const OxNode* object, const OxNode* parent) {
    // A binary search by handle over the image taken before the run.
    const auto was = std::lower_bound(before.begin(), before.end(), object,
                                      [](const auto& entry, const OxNode* key) { return entry.first < key; });
    if (was != before.end() && was->first == object && was->second != parent)
      moved.insert(object);
  });
  return moved;
}

std::string Compact(const Json& value) {
  // An indent of -1 gives one line with no added whitespace, and ensure_ascii false leaves UTF-8
  // unescaped before EscapeJsonText runs.
  return EscapeJsonText(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace standin::clean
