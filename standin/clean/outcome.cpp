/*
 * Lets a worker process hand a scene's Outcome back to the batch as MessagePack bytes, and reads
 * it back there. Pack puts every field under a fixed key and adds the preview only when there is
 * one. Unpack reads each key with at, so a missing key, a wrong type or unreadable bytes throws.
 * That exception turns the whole answer into a Worker failure.
 */
#include "clean/outcome.h"

#include <iterator>
#include <nlohmann/json.hpp>

namespace standin::clean {
namespace {

using Json = nlohmann::json;

// Preview fields are packed under the same names that PreviewOf reads back.
Json PreviewJson(const Preview& preview) {
  return Json{{"made", preview.made},        {"removed", preview.removed}, {"movedUp", preview.movedUp},
              {"gone", preview.gone},        {"goneCut", preview.goneCut}, {"moves", preview.moves},
              {"movesCut", preview.movesCut}};
}

// It is only called inside Unpack's try block, so a missing key ends up in Unpack's handler.
Preview PreviewOf(const Json& packed) {
  Preview preview;
  preview.made = packed.at("made");
  preview.removed = packed.at("removed");
  preview.movedUp = packed.at("movedUp");
  preview.gone = packed.at("gone").get<std::vector<std::string>>();
  preview.goneCut = packed.at("goneCut");
  preview.moves = packed.at("moves").get<std::vector<std::string>>();
  preview.movesCut = packed.at("movesCut");
  return preview;
}

} // namespace

// MessagePack keeps names' bytes as they are.
std::string Pack(const Outcome& outcome) {
  Json elsewhere = Json::array();
  // Each (kind, id) pair becomes an object; Unpack rebuilds the set, and any duplicates collapse.
  for (const auto& [kind, id] : outcome.elsewhere)
    elsewhere.push_back(Json{{"kind", kind}, {"id", id}});
  // The failure is sent as its int value and range-checked when read back.
  Json packed{{"failure", static_cast<int>(outcome.failure)},
              {"changed", outcome.changed},
              {"error", outcome.error},
              {"note", outcome.note},
              {"held", outcome.held},
              {"copyLater", outcome.copyLater},
              {"textLost", outcome.textLost},
              {"runsLost", outcome.runsLost},
              {"lostWhy", outcome.lostWhy},
              {"read", outcome.read},
              {"removed", outcome.removed},
              {"movedUp", outcome.movedUp},
              {"written", outcome.written},
              {"backup", outcome.backup},
              {"before", outcome.before},
              {"after", outcome.after},
              {"found", outcome.found},
              {"elsewhere", elsewhere}};
  if (outcome.preview)
    packed["preview"] = PreviewJson(*outcome.preview);
  const std::vector<uint8_t> bytes = Json::to_msgpack(packed);
  return std::string(bytes.begin(), bytes.end());
}

Outcome Unpack(const std::string& bytes) {
  Outcome outcome;
  try {
    const Json packed = Json::from_msgpack(bytes);
    const int failure = packed.at("failure").get<int>();
    // A number outside [0, size of kFailureRows) reads as Failure::Worker rather than as an
    // undefined enumerator.
    outcome.failure = failure >= 0 && failure < static_cast<int>(std::size(kFailureRows))
                          ? static_cast<Failure>(failure)
                          : Failure::Worker;
    outcome.changed = packed.at("changed");
    outcome.error = packed.at("error");
    outcome.note = packed.at("note");
    outcome.held = packed.at("held");
    outcome.copyLater = packed.at("copyLater");
    outcome.textLost = packed.at("textLost");
    outcome.runsLost = packed.at("runsLost");
    outcome.lostWhy = packed.at("lostWhy");
    outcome.read = packed.at("read");
    outcome.removed = packed.at("removed");
    outcome.movedUp = packed.at("movedUp");
    outcome.written = packed.at("written");
    outcome.backup = packed.at("backup");
    outcome.before = packed.at("before");
    outcome.after = packed.at("after");
    outcome.found = packed.at("found").get<std::set<int32_t>>();
    for (const Json& other : packed.at("elsewhere"))
      outcome.elsewhere.emplace(other.at("kind"), other.at("id"));
    // An absent key leaves preview empty, just as Pack leaves the key out.
    if (packed.contains("preview"))
      outcome.preview = PreviewOf(packed["preview"]);
  } catch (const Json::exception&) {
    // The outcome is reset so that no field read before the throw survives next to the failure.
    outcome = Outcome();
    outcome.failure = Failure::Worker;
    outcome.error = "its worker's answer could not be read";
  }
  return outcome;
}

} // namespace standin::clean
