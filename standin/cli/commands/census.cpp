// `standin census`: per scene, every plug-in type it carries with its kind,
// count, whether the scene's registry knows it and the name its nodes carry
// most often; unknown types (missing plug-ins) first. Scenes are counted as
// they stream (CensusSceneFile): no scene model, memory independent of the
// file's size. Formats (text, json, csv) are described in
// cli/formats/census.txt (its help and the README print it); json and csv
// are stable for other tools.
#include "clean/inputs.h"
#include "cli/commands.h"
#include "cli/commands/table.h"
#include "cli/jobs.h"
#include "cli/options/shared.h"
#include "cli/support.h"
#include "cli/terminal/progress.h"
#include "core/escape.h"
#include "platform/platform.h"
#include "runtime/host.h"
#include "scene/world.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace standin::cli {
namespace {

struct TypeRow {
  CensusKind kind = CensusKind::Tag;
  int32_t id = 0;
  size_t count = 0;
  bool known = false;
  std::string name;         // the registry's default name when known
  std::string nodeName;     // the name the nodes of this type carry most often (totals: NameVote)
  size_t nodeNameCount = 0; // the nodes that carry it
  size_t files = 1;         // totals: files that carry it
  size_t unknownIn = 0;     // totals: files whose registry does not know it
  size_t beyondReach = 0;   // of count, the nodes no removal can reach (CensusEntry)
};

struct FileResult {
  std::string file;
  bool loaded = false;
  std::string error;
  std::vector<TypeRow> types;
};

// A missing plug-in: a type id the registry does not know. Type id 0 is no
// plug-in's, whatever the registry says.
bool Missing(const TypeRow& row) {
  return !row.known && row.id != kNoPluginType;
}

// Missing first, then the dialog's kind order (materials last), then the id.
bool Before(const TypeRow& a, const TypeRow& b) {
  if (Missing(a) != Missing(b))
    return Missing(a);
  if (a.kind != b.kind)
    return KindOrder(a.kind) < KindOrder(b.kind);
  return a.id < b.id;
}

std::vector<TypeRow> Survey(std::vector<CensusEntry>& entries) {
  std::vector<TypeRow> rows;
  for (CensusEntry& entry : entries) {
    TypeRow row;
    row.kind = entry.kind;
    row.id = entry.typeId;
    row.count = entry.count;
    row.known = entry.known;
    row.name = std::move(entry.registryName);
    row.nodeName = std::move(entry.nodeName);
    row.nodeNameCount = entry.nodeNameCount;
    row.beyondReach = entry.beyondReach;
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), Before);
  return rows;
}

// Totals per (kind, id) over the files that loaded: known only when every
// file that carries it knows it; the node name is the one most files carry
// (NameVote).
std::vector<TypeRow> Totals(const std::vector<FileResult>& files) {
  std::map<std::pair<int32_t, int32_t>, TypeRow> totals;
  std::map<std::pair<int32_t, int32_t>, NameVote> names;
  for (const FileResult& file : files)
    for (const TypeRow& row : file.types) {
      auto [it, fresh] = totals.try_emplace({KindOrder(row.kind), row.id}, row);
      names[{KindOrder(row.kind), row.id}].Add(row.nodeName, row.nodeNameCount);
      TypeRow& total = it->second;
      if (fresh) {
        total.unknownIn = row.known ? 0 : 1;
        continue;
      }
      total.unknownIn += row.known ? 0 : 1;
      total.count += row.count;
      total.beyondReach += row.beyondReach;
      total.files += 1;
      total.known = total.known && row.known;
      if (total.name.empty())
        total.name = row.name;
    }
  std::vector<TypeRow> rows;
  for (auto& [key, row] : totals) {
    row.nodeName = names[key].Winner();
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), Before);
  return rows;
}

// ---- text ---------------------------------------------------------------------

bool g_colour = false;

// A type without a registry entry is named by what its nodes are called,
// quoted so that no name can close its quotes and forge the summary line.
std::string NodeNameText(const std::string& name) {
  return "nodes: " + QuoteName(name);
}

void PrintTable(const std::vector<TypeRow>& rows, bool withFiles) {
  if (rows.empty()) {
    std::cout << "  (no plug-in types)\n";
    return;
  }
  std::cout << "  registry  kind       " << std::setw(10) << "type id" << std::setw(9) << "count";
  if (withFiles)
    std::cout << std::setw(7) << "files";
  std::cout << "  name\n";
  for (const TypeRow& row : rows) {
    const std::string registry = row.id == kNoPluginType ? "none    "
                                 : row.known             ? "known   "
                                                         : Paint("UNKNOWN ", "1;31", g_colour);
    std::cout << "  " << registry << "  " << std::left << std::setw(9) << CensusKindName(row.kind)
              << std::right << "  " << std::setw(10) << row.id << std::setw(9) << row.count;
    if (withFiles)
      std::cout << std::setw(7) << row.files;
    if (!row.name.empty())
      std::cout << "  " << EscapeName(row.name);
    else if (!row.nodeName.empty())
      std::cout << "  " << NodeNameText(row.nodeName);
    std::cout << '\n';
  }
  std::string missing, materials, beyond;
  size_t unknown = 0;
  std::map<CensusKind, size_t> untyped; // type id 0, by kind
  for (const TypeRow& row : rows) {
    if (row.id == kNoPluginType)
      untyped[row.kind] += row.count;
    if (Missing(row) && row.kind == CensusKind::Material)
      materials += (materials.empty() ? "" : ", ") + std::to_string(row.id);
    if (row.beyondReach > 0)
      beyond +=
          (beyond.empty() ? "" : ", ") + CountOf(row.beyondReach, row.kind) + " of " + std::to_string(row.id);
  }
  for (const TypeRow& row : rows)
    if (Missing(row)) {
      ++unknown;
      missing += (missing.empty() ? "" : ", ") + std::to_string(row.id) + " (" + CensusKindName(row.kind);
      if (withFiles && row.unknownIn < row.files)
        missing += ", in " + std::to_string(row.unknownIn) + " of " + std::to_string(row.files) + " files";
      if (!row.nodeName.empty())
        missing += ", " + NodeNameText(row.nodeName);
      missing += ")";
    }
  std::cout << "  missing plug-ins: " << (unknown == 0 ? "none" : missing) << '\n';
  // Said once: what no removal can take.
  if (!materials.empty())
    std::cout << "  Orphanex cannot remove materials: the materials of " << materials
              << " stay ('standin clean --missing' leaves them)\n";
  if (!beyond.empty())
    std::cout << "  beyond Orphanex's reach ('standin clean' leaves them): " << beyond << ' '
              << kBeyondReachWhy << '\n';
  if (!untyped.empty()) {
    std::string counts;
    for (const auto& [kind, count] : untyped)
      counts += (counts.empty() ? "" : ", ") + CountOf(count, kind);
    std::cout << "  type id 0 (" << counts
              << ") is no plug-in's: 0 means none, so no removal can take them\n";
  }
}

void PrintText(const std::vector<FileResult>& files, const std::vector<TypeRow>& totals) {
  bool first = true;
  size_t loaded = 0;
  for (const FileResult& file : files) {
    if (!file.loaded)
      continue;
    ++loaded;
    std::cout << (first ? "" : "\n") << OneLine(file.file) << '\n';
    first = false;
    PrintTable(file.types, false);
  }
  if (files.size() > 1 && loaded > 0) {
    std::cout << "\nall " << loaded << (loaded == 1 ? " file" : " files");
    if (loaded != files.size())
      std::cout << " that loaded (of " << files.size() << ")";
    std::cout << '\n';
    PrintTable(totals, true);
  }
}

// ---- json -----------------------------------------------------------------------

nlohmann::ordered_json TypeJson(const TypeRow& row, bool withFiles) {
  nlohmann::ordered_json out;
  out["kind"] = CensusKindName(row.kind);
  out["id"] = row.id;
  out["count"] = row.count;
  if (withFiles)
    out["files"] = row.files;
  out["known"] = row.known;
  if (withFiles)
    out["unknownIn"] = row.unknownIn;
  // The registry's name; a total has one when any scene's registry knows it.
  out["name"] = row.name.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(row.name);
  // Added in standin-census/1 without changing the other fields: the name
  // the nodes carry most often (null: the type has no named node).
  out["nodeName"] = row.nodeName.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(row.nodeName);
  // Added the same way: of count, the nodes no removal can reach.
  out["beyondReach"] = row.beyondReach;
  return out;
}

// One type a line, so that the output reads and diffs well; valid JSON all
// the same. Invalid UTF-8 in a name is replaced rather than failing the dump;
// characters that hide or reorder text are written as \uNNNN.
std::string Compact(const nlohmann::ordered_json& value) {
  return EscapeJsonText(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void PrintTypes(const std::vector<TypeRow>& rows, bool withFiles, const char* indent) {
  for (size_t i = 0; i < rows.size(); ++i)
    std::cout << indent << Compact(TypeJson(rows[i], withFiles)) << (i + 1 < rows.size() ? "," : "") << '\n';
}

void PrintJson(const std::vector<FileResult>& files, const std::vector<TypeRow>& totals) {
  std::cout << "{\n  \"format\": \"standin-census/1\",\n  \"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    const FileResult& file = files[i];
    std::cout << (i == 0 ? "\n" : ",\n") << "    {\"file\": " << Compact(file.file)
              << ", \"loaded\": " << (file.loaded ? "true" : "false");
    if (!file.loaded) {
      std::cout << ", \"error\": " << Compact(file.error) << "}";
      continue;
    }
    std::cout << ", \"types\": [" << (file.types.empty() ? "" : "\n");
    PrintTypes(file.types, false, "      ");
    std::cout << (file.types.empty() ? "" : "    ") << "]}";
  }
  std::cout << (files.empty() ? "" : "\n  ") << "],\n  \"totals\": [" << (totals.empty() ? "" : "\n");
  PrintTypes(totals, true, "    ");
  std::cout << (totals.empty() ? "" : "  ") << "]\n}\n";
}

// ---- csv ------------------------------------------------------------------------

// Text cells go through CsvCell (escaped, never a formula, RFC 4180 quoted);
// the numbers are the program's own and stay numbers, negative ids too.
void PrintCsvRow(const char* record, const std::string& file, const TypeRow& row) {
  std::cout << record << ',' << CsvPathCell(file) << ',' << CensusKindName(row.kind) << ',' << row.id << ','
            << row.count << ',' << (row.known ? "true" : "false") << ',' << row.files << ','
            << CsvCell(row.name) << ',' << CsvCell(row.nodeName) << "\r\n";
}

void PrintCsv(const std::vector<FileResult>& files, const std::vector<TypeRow>& totals) {
  std::cout << "record,file,kind,id,count,known,files,name,nodeName\r\n";
  for (const FileResult& file : files)
    for (const TypeRow& row : file.types)
      PrintCsvRow("type", file.file, row);
  for (const TypeRow& row : totals)
    PrintCsvRow("total", "", row);
}

// One scene's census, handed back (from another process with -j) as
// MessagePack: its strings carry a name's bytes as they are, valid UTF-8 or
// not, so every format prints what it would print without -j.
std::string Packed(const nlohmann::json& value) {
  const std::vector<uint8_t> bytes = nlohmann::json::to_msgpack(value);
  return std::string(bytes.begin(), bytes.end());
}

std::string SurveyFile(const std::string& scene) {
  nlohmann::json out;
  std::string error;
  std::vector<CensusEntry> entries;
  if (!CensusSceneFile(scene, entries, error)) { // streamed, no model and no host
    out["error"] = error;
    return Packed(out);
  }
  out["types"] = nlohmann::json::array();
  for (const TypeRow& row : Survey(entries))
    out["types"].push_back({static_cast<int>(row.kind), row.id, row.count, row.known, row.name, row.nodeName,
                            row.beyondReach, row.nodeNameCount});
  return Packed(out);
}

} // namespace

void SetUpCensus(CLI::App& command, CommandLine& line) {
  const std::map<std::string, CensusFormat> formats = {
      {"text", CensusFormat::Text}, {"json", CensusFormat::Json}, {"csv", CensusFormat::Csv}};
  command.add_option("--format", line.census.format, "Output: text (default), json or csv")
      ->type_name("text|json|csv")
      ->transform(CLI::CheckedTransformer(formats).description(""));
}

int StartCensus(CommandLine& line) {
  TakeScenes(line, line.census);
  line.census.quiet = line.quiet;
  line.census.jobs = line.jobs;
  return Census(line.census);
}

int Census(const CensusOptions& o) {
  // Files, folders and lists; two names of one file are one scene.
  std::vector<clean::SceneInput> inputs;
  std::vector<clean::SkippedInput> skipped;
  {
    clean::InputRequest request;
    request.named = o.scenes;
    request.filesFrom = o.filesFrom;
    request.nulSeparated = o.nulSeparated;
    request.includeBackups = true; // a census changes nothing: a backup is read as what it is
    std::string error;
    if (!clean::GatherScenes(request, inputs, skipped, error)) {
      std::cerr << "standin census: " << ErrorText(error) << '\n';
      return kBadArguments;
    }
  }
  for (const clean::SkippedInput& s : skipped)
    std::cerr << "standin census: note: " << OneLine(s.path) << " is passed over: " << OneLine(s.reason)
              << '\n';
  std::vector<std::string> scenes;
  for (const clean::SceneInput& input : inputs) {
    scenes.push_back(input.path);
    for (const std::string& other : input.alsoNamed)
      std::cerr << "standin census: note: " << OneLine(other) << " is the same file as "
                << OneLine(input.path) << "; counted once\n";
  }
  if (scenes.empty()) {
    std::cerr << "standin census: no scene to read (name scene files or folders, or --files-from)\n";
    return kBadArguments;
  }
  std::vector<FileResult> files(scenes.size());
  uint64_t bytes = 0;
  for (const clean::SceneInput& input : inputs)
    bytes += input.size;
  Progress progress("census", scenes.size(), bytes, o.quiet);
  ForEachInOrder(
      scenes.size(), o.jobs == 0 ? DefaultJobs() : o.jobs,
      [&](size_t i) {
        return inputs[i].error.empty() ? SurveyFile(scenes[i])
                                       : Packed(nlohmann::json{{"error", inputs[i].error}});
      },
      [&](size_t i, const JobResult& job) {
        FileResult& result = files[i];
        result.file = scenes[i];
        progress.Done(i, OneLine(scenes[i]), inputs[i].size);
        const nlohmann::json survey = job.ok ? nlohmann::json::from_msgpack(job.data) : nlohmann::json();
        if (!job.ok || survey.contains("error")) {
          result.error = job.ok ? survey["error"].get<std::string>() : job.failure;
          progress.Clear();
          std::cerr << "standin census: cannot read scene " << OneLine(scenes[i]) << ": "
                    << ErrorText(result.error) << '\n';
          progress.Show();
          return true;
        }
        result.loaded = true;
        for (const nlohmann::json& t : survey["types"]) {
          TypeRow row;
          row.kind = static_cast<CensusKind>(t[0].get<int>());
          row.id = t[1];
          row.count = t[2];
          row.known = t[3];
          row.name = t[4];
          row.nodeName = t[5];
          row.beyondReach = t[6];
          row.nodeNameCount = t[7];
          result.types.push_back(std::move(row));
        }
        progress.Show();
        return true;
      });
  progress.Clear();
  g_colour = o.format == CensusFormat::Text && ColourWanted(platform::kStandardOutput);
  const std::vector<TypeRow> totals = Totals(files);
  switch (o.format) {
  case CensusFormat::Text: PrintText(files, totals); break;
  case CensusFormat::Json: PrintJson(files, totals); break;
  case CensusFormat::Csv: PrintCsv(files, totals); break;
  }
  std::cout.flush();
  const size_t loaded = static_cast<size_t>(
      std::count_if(files.begin(), files.end(), [](const FileResult& f) { return f.loaded; }));
  // 0 every scene read; 3 some could not be (the others are listed); 2 none.
  return loaded == files.size() ? kDone : loaded > 0 ? kPartlyDone : kBadArguments;
}

} // namespace standin::cli
