/*
 * Turns a clean run's nodes into report text and JSON: where each node sat, its JSON object,
 * counts per kind and id, and the whole report laid out one node a line. KindId orders the Counts
 * map, so PerKindAndId and CountsJson list the kinds in rank order, then by kind name and id.
 * ReportText expects a report with format, dryRun, files and summary, where a file may carry runs
 * and each run its nodes.
 */
#include "cli/clean_report.h"

#include "cli/support.h"

#include <optional>
#include <tuple>

namespace standin::cli {

namespace {

// What happened to a node, as the report says it.
const char* ChangeName(StepChange change) {
  // Only Deleted has a word; any other value gives an empty name.
  switch (change) {
  case StepChange::Deleted: return "deleted";
  }
  return "";
}

} // namespace

// A kind that ParsePluginKind reads ranks by the number it gives; any other kind ranks 4.
int KindId::Rank() const {
  const std::optional<int32_t> plugin = ParsePluginKind(kind);
  return plugin ? *plugin : 4;
}

// Compares rank first, then the kind's text, then the id.
bool KindId::operator<(const KindId& other) const {
  return std::tuple(Rank(), kind, id) < std::tuple(other.Rank(), other.kind, other.id);
}

// A kind and id with no entry counts as zero.
size_t CountIn(const Counts& counts, const std::string& kind, int32_t id) {
  const auto it = counts.find(KindId{kind, id});
  return it == counts.end() ? 0 : it->second;
}

// "Set/Vase/Rim", "Set/Vase #Drift", "Concrete / channel 0: Mix / layer 1: Grime", "Glow".
std::string Where(const StepNode& node) {
  // A cut object path starts with ".../", so "Set/Vase" reads ".../Set/Vase" when its upper
  // objects were left out.
  const std::string cut = node.pathCut ? ".../" : "";
  auto path = [&] {
    std::string text = cut;
    for (size_t i = 0; i < node.objectPath.size(); ++i)
      text += (i == 0 ? "" : "/") + node.objectPath[i];
    return text;
  };
  const std::string kind = node.kind;
  if (kind == "object")
    return path();
  if (kind == "tag")
    return path() + " #" + node.name;
  if (kind == "shader") {
    // A shader without a material is "..." when its path was cut, "(no material)" otherwise.
    std::string text = node.material.empty() ? (node.pathCut ? "..." : "(no material)") : node.material;
    for (const ShaderHop& hop : node.shaderPath) {
      const char* where = hop.where == ShaderHop::Where::Channel       ? "channel "
                          : hop.where == ShaderHop::Where::Reflectance ? "reflectance "
                                                                       : "layer ";
      text += " / " + std::string(where) + std::to_string(hop.index) + ": " + hop.shader;
    }
    return text;
  }
  // Any other kind is named by the node alone.
  return node.name;
}

Json NodeJson(const StepNode& node) {
  Json out;
  out["change"] = ChangeName(node.change);
  out["kind"] = node.kind;
  out["id"] = node.type;
  out["name"] = node.name;
  out["within"] = node.within;
  const std::string kind = node.kind;
  if (kind == "object")
    out["path"] = node.objectPath;
  if (kind == "tag")
    out["object"] = node.objectPath;
  if (kind == "shader") {
    // An empty material is written as null, not as an empty string.
    out["material"] = node.material.empty() ? Json() : Json(node.material);
    Json hops = Json::array();
    for (const ShaderHop& hop : node.shaderPath) {
      const char* where = hop.where == ShaderHop::Where::Channel       ? "channel"
                          : hop.where == ShaderHop::Where::Reflectance ? "reflectance"
                                                                       : "layer";
      // Each hop is keyed by its place, e.g. {"channel": 0, "shader": "Mix"}.
      hops.push_back(Json{{where, hop.index}, {"shader", hop.shader}});
    }
    out["place"] = std::move(hops);
  }
  // The field is written only when the path was cut.
  if (node.pathCut)
    out["pathCut"] = true;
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

std::string NodeLine(const StepNode& node) {
  // Deletions read as the headline says; other changes will name themselves.
  const std::string change =
      node.change == StepChange::Deleted ? "" : std::string(ChangeName(node.change)) + ": ";
  // A node of the run itself takes four spaces; a node within another gets "+", its kind and its
  // type id, e.g. "      + tag Set/Vase #Drift [1234]".
  if (node.within == 0)
    return "    " + change + OneLine(Where(node)) + '\n';
  return "      + " + change + std::string(node.kind) + " " + OneLine(Where(node)) + " [" +
         std::to_string(node.type) + "]\n";
}

std::string Compact(const Json& value) {
  // One line with no indent; invalid UTF-8 is replaced instead of throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The report reads and diffs well: one node a line, the structure around it
// indented; valid JSON all the same.
std::string ReportText(const Json& report) {
  // The layout is built by hand around compact values: every field of a file in its own order,
  // then its runs last.
  std::string text = "{\"format\": " + Compact(report["format"]) +
                     ", \"dryRun\": " + Compact(report["dryRun"]) + ",\n \"files\": [";
  const Json& files = report["files"];
  for (size_t i = 0; i < files.size(); ++i) {
    text += i == 0 ? "\n  {" : ",\n  {";
    const char* separator = "";
    for (const auto& [key, value] : files[i].items()) {
      if (key == "runs")
        continue;
      text += separator + Compact(key) + ": " + Compact(value);
      separator = ", ";
    }
    // A file without runs (e.g. one that failed) gets no runs key at all.
    if (files[i].contains("runs")) {
      text += std::string(separator) + "\"runs\": [";
      const Json& runs = files[i]["runs"];
      for (size_t r = 0; r < runs.size(); ++r) {
        text += r == 0 ? "\n   {" : ",\n   {";
        separator = "";
        for (const auto& [key, value] : runs[r].items()) {
          if (key == "nodes")
            continue;
          text += separator + Compact(key) + ": " + Compact(value);
          separator = ", ";
        }
        // A run's nodes follow its other fields, each node on a line of its own.
        text += ", \"nodes\": [";
        const Json& nodes = runs[r]["nodes"];
        for (size_t n = 0; n < nodes.size(); ++n)
          text += (n == 0 ? "\n    " : ",\n    ") + Compact(nodes[n]);
        text += "]}";
      }
      text += "]";
    }
    text += "}";
  }
  return text + "],\n \"summary\": " + Compact(report["summary"]) + "}\n";
}

} // namespace standin::cli
