// The census on the loader's inputs: it reads a file exactly when the loader
// does (refusing with the same error), and what it counts is what the file
// holds (counted here by a JSON walk of our own).
#include "fuzz_support.h"
#include "scene/world.h"
#include "scene_oracle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The streaming census reader: no model, no host; from a file, as the
// commands read.
bool ReadCensus(const std::string& file, std::vector<standin::CensusEntry>& entries, std::string& error) {
  return standin::CensusSceneFile(file, entries, error);
}

std::string Describe(const std::vector<fuzz::TypeCount>& counts) {
  std::string out;
  for (const fuzz::TypeCount& c : counts)
    out += "  kind " + std::string(standin::CensusKindName(c.kind)) + " id " + std::to_string(c.id) +
           " count " + std::to_string(c.count) + (c.known ? " known\n" : " missing\n");
  return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetInput(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string file = fuzz::AsFile(text);
  std::string loaderError;
  standin::ResetScene();
  const bool loaded = standin::LoadSceneFile(file, loaderError);
  standin::ResetScene();

  std::vector<standin::CensusEntry> entries;
  std::string censusError, inMemory;
  const bool read = ReadCensus(file, entries, censusError);
  std::vector<standin::CensusEntry> fromMemory;
  if (standin::CensusSceneString(text, fromMemory, inMemory) != read || inMemory != censusError)
    fuzz::Finding("the census of the bytes in memory differs from the file's\nfile: " + censusError +
                  "\nmemory: " + inMemory);
  if (read != loaded)
    fuzz::Finding(read ? "the census reads a file the loader refuses (" + loaderError + ")"
                       : "the census refuses a file the loader reads (" + censusError + ")");
  if (!read) {
    if (censusError != loaderError)
      fuzz::Finding("the census and the loader refuse with different errors\ncensus: " + censusError +
                    "\nloader: " + loaderError);
    return 0;
  }

  std::vector<fuzz::TypeCount> got;
  for (const standin::CensusEntry& e : entries)
    got.push_back({e.kind, e.typeId, e.count, e.known});
  const std::vector<fuzz::TypeCount> want = fuzz::CountTypes(fuzz::Json::parse(text));
  if (got != want)
    fuzz::Finding("census counts differ\ncensus:\n" + Describe(got) + "the file:\n" + Describe(want));
  return 0;
}
