#include "cli/report_clean.h"

#include "cli/clean_report.h"
#include "cli/commands.h"
#include "cli/support.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <streambuf>

namespace standin::cli {

namespace {

using Value = nlohmann::json;

// ---- reading clean's report -----------------------------------------------------

// Builds each file entry of the report as a value, with every "nodes" and
// "moves" list kept to its first kLinesShown entries (the rest counted in
// "<list>Count"), and hands it on as soon as it is complete: a report of
// millions of nodes costs no more than its largest kept entry.
class EntryReader : public nlohmann::json_sax<Value> {
public:
  explicit EntryReader(std::function<void(Value&&)> entry) : entry_(std::move(entry)) {}

  bool null() override { return Put(Value()); }
  bool boolean(bool value) override { return Put(Value(value)); }
  bool number_integer(number_integer_t value) override { return Put(Value(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Put(Value(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Put(Value(value)); }
  bool string(string_t& value) override { return Put(Value(std::move(value))); }
  bool binary(binary_t&) override { return Put(Value()); }
  bool key(string_t& key) override {
    if (skip_ == 0)
      key_ = std::move(key);
    return true;
  }
  bool start_object(std::size_t) override { return Open(Value::object()); }
  bool start_array(std::size_t) override { return Open(Value::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = "at byte " + std::to_string(at) + ": " + e.what();
    return false;
  }
  const std::string& Error() const { return error_; }

private:
  struct Level {
    Value* value = nullptr;
    std::string key;    // the key it sits under in its object ("" in an array)
    bool kept = false;  // a nodes or moves list: only its first entries are kept
    size_t entries = 0; // entries seen (kept lists)
    bool entry = false; // a file entry (an element of the top level's "files")
  };

  // True when the next value lands past a kept list's bound.
  bool Full() {
    if (levels_.empty())
      return false;
    Level& top = levels_.back();
    if (!top.kept)
      return false;
    return ++top.entries > kLinesShown;
  }

  Value* Place(Value&& value) {
    if (levels_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Value& top = *levels_.back().value;
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    Value& slot = top[key_];
    slot = std::move(value);
    return &slot;
  }

  bool Put(Value&& value) {
    if (skip_ > 0 || Full())
      return true;
    Place(std::move(value));
    return true;
  }

  bool Open(Value&& container) {
    if (skip_ > 0 || Full()) {
      ++skip_;
      return true;
    }
    const bool inArray = !levels_.empty() && levels_.back().value->is_array();
    Level level;
    level.key = inArray ? std::string() : key_;
    level.kept = container.is_array() && !levels_.empty() && (key_ == "nodes" || key_ == "moves");
    // The top level's "files" list: its elements are the entries.
    level.entry = inArray && levels_.size() == 2 && levels_[1].key == "files";
    level.value = Place(std::move(container));
    levels_.push_back(std::move(level));
    return true;
  }

  bool Close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    Level level = std::move(levels_.back());
    levels_.pop_back();
    if (level.kept && !levels_.empty())
      (*levels_.back().value)[level.key + "Count"] = level.entries;
    if (level.entry) {
      entry_(std::move(*level.value));
      levels_.back().value->erase(levels_.back().value->size() - 1); // held no longer
    }
    return true;
  }

  std::function<void(Value&&)> entry_;
  Value root_;
  std::vector<Level> levels_;
  std::string key_;
  size_t skip_ = 0; // > 0: inside a value past a kept list's bound
  std::string error_;
};

// StepNode's kind is a name with static storage.
const char* KindName(const std::string& kind) {
  static std::set<std::string> names;
  return names.insert(kind).first->c_str();
}

std::vector<std::string> Names(const Value& value) {
  std::vector<std::string> names;
  if (value.is_array())
    for (const Value& name : value)
      if (name.is_string())
        names.push_back(name.get<std::string>());
  return names;
}

// A node of the report as clean's own printer takes it, so that each line
// reads as `clean -n` prints it.
StepNode NodeOf(const Value& node) {
  StepNode step;
  step.change = node.value("change", "") == "movedUp" ? StepChange::MovedUp : StepChange::Deleted;
  step.kind = KindName(node.value("kind", ""));
  step.type = node.value("id", 0);
  step.name = node.value("name", "");
  step.within = node.value("within", 0);
  if (node.contains("path"))
    step.objectPath = Names(node["path"]);
  if (node.contains("object"))
    step.objectPath = Names(node["object"]);
  if (node.contains("material") && node["material"].is_string())
    step.material = node["material"].get<std::string>();
  if (node.contains("place") && node["place"].is_array())
    for (const Value& hop : node["place"]) {
      ShaderHop h;
      h.shader = hop.value("shader", "");
      if (hop.contains("channel")) {
        h.where = ShaderHop::Where::Channel;
        h.index = hop.value("channel", 0);
      } else if (hop.contains("reflectance")) {
        h.where = ShaderHop::Where::Reflectance;
        h.index = hop.value("reflectance", 0);
      } else {
        h.where = ShaderHop::Where::Layer;
        h.index = hop.value("layer", 0);
      }
      step.shaderPath.push_back(std::move(h));
    }
  step.pathCut = node.value("pathCut", false);
  if (node.contains("to"))
    step.toPath = Names(node["to"]);
  step.toCut = node.value("toCut", false);
  return step;
}

// One printed line without its indentation's first two spaces and its end.
std::string LineOf(const Value& node) {
  std::string line = NodeLine(NodeOf(node));
  while (!line.empty() && line.back() == '\n')
    line.pop_back();
  return line.substr(std::min<size_t>(2, line.size()));
}

size_t Sum(const Value& counts) {
  size_t sum = 0;
  if (counts.is_array())
    for (const Value& c : counts)
      sum += c.value("count", size_t(0));
  return sum;
}

DryRun DryRunOf(const Value& entry) {
  DryRun run;
  // A scene whose runs are listed was dry-run, even when it failed on what
  // the runs found (instances that would be left).
  const std::string result = entry.value("result", "");
  run.made = result == "changed" || result == "unchanged" || entry.contains("runs");
  if (result == "failed")
    run.error = entry.value("error", "the dry run failed");
  run.removed = Sum(entry.value("removed", Value()));
  run.movedUp = Sum(entry.value("movedUp", Value()));
  if (!entry.contains("runs"))
    return run;
  for (const Value& r : entry["runs"]) {
    const std::string kind = r.value("kind", "");
    const int32_t id = r.value("id", 0);
    const size_t found = r.value("found", size_t(0)), left = r.value("left", size_t(0));
    if (run.gone.size() < kLinesShown)
      run.gone.push_back("would remove " + std::to_string(r.value("removed", size_t(0))) + " of " +
                         CountOf(found, kind) + " of plug-in " + std::to_string(id));
    else
      ++run.goneCut;
    const Value nodes = r.value("nodes", Value::array());
    for (const Value& node : nodes) {
      if (run.gone.size() < kLinesShown)
        run.gone.push_back(LineOf(node));
      else
        ++run.goneCut;
    }
    run.goneCut += r.value("nodesCount", nodes.size()) - nodes.size();
    if (left > 0) {
      if (run.gone.size() < kLinesShown)
        run.gone.push_back("re-scan: " + CountOf(left, kind) + " of plug-in " + std::to_string(id) + " left");
      else
        ++run.goneCut;
    }
    const Value moves = r.value("moves", Value::array());
    for (const Value& move : moves) {
      if (run.moves.size() < kLinesShown)
        run.moves.push_back(LineOf(move));
      else
        ++run.movesCut;
    }
    run.movesCut += r.value("movesCount", moves.size()) - moves.size();
  }
  return run;
}

// ---- running clean ----------------------------------------------------------------

// A line clean says during the dry runs, as the report says it: in its own
// name, and with its private files (the record of the dry runs, clean's work
// folder, both in the report's temporary folder) named as what they are.
std::string AsReport(std::string_view said, const std::string& record, const std::string& work) {
  std::string line(said);
  const std::string clean = "standin clean: ";
  if (line.rfind(clean, 0) == 0)
    line = "standin report: " + line.substr(clean.size());
  const std::string cannot = "cannot write the report " + record + ": ";
  if (const size_t at = line.find(cannot); at != std::string::npos)
    line = line.substr(0, at) + "the results of the dry runs could not be kept in the temporary folder: " +
           line.substr(at + cannot.size());
  const std::string folder = " in the work folder " + work;
  if (const size_t at = line.find(folder); at != std::string::npos) {
    const size_t end = line.find(": ", at + folder.size());
    if (end != std::string::npos)
      line = line.substr(0, at) + " in the temporary folder" + line.substr(end);
  }
  return line;
}

// Takes what is written and hands it on a line at a time.
class LineSink : public std::streambuf {
public:
  explicit LineSink(std::function<void(std::string_view)> line) : line_(std::move(line)) {}
  ~LineSink() override {
    if (!pending_.empty())
      line_(pending_);
  }

protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof())
      Take(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i)
      Take(text[i]);
    return count;
  }

private:
  void Take(char c) {
    if (c != '\n') {
      pending_ += c;
      return;
    }
    line_(pending_);
    pending_.clear();
  }
  std::function<void(std::string_view)> line_;
  std::string pending_;
};

class NullSink : public std::streambuf {
protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// While alive, `stream` writes into `into`.
class Redirect {
public:
  Redirect(std::ostream& stream, std::streambuf* into) : stream_(stream), was_(stream.rdbuf(into)) {}
  ~Redirect() { stream_.rdbuf(was_); }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

private:
  std::ostream& stream_;
  std::streambuf* was_;
};

} // namespace

bool ReadCleanReport(const std::string& path,
                     const std::function<void(size_t, const std::string&, DryRun&&)>& entry,
                     std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  size_t index = 0;
  EntryReader reader([&](Value&& value) { entry(index++, value.value("file", ""), DryRunOf(value)); });
  if (!nlohmann::json::sax_parse(in, &reader) || !reader.Error().empty()) {
    error = reader.Error().empty() ? "not a clean report" : reader.Error();
    return false;
  }
  return true;
}

int RunDryRuns(const DryRunRequest& request, std::vector<DryRun>& results,
               const std::function<void(size_t)>& sceneDone,
               const std::function<void(std::string_view)>& errorLine) {
  results.assign(request.scenes.size(), DryRun());
  const std::string list = request.work + "/scenes.list";
  const std::string report = request.work + "/clean.json";
  {
    std::ofstream out(list, std::ios::binary);
    for (const std::string& scene : request.scenes)
      out << scene << '\0';
    if (!out.flush()) {
      for (DryRun& run : results)
        run.error = "no dry run: cannot write " + list;
      return kBadArguments;
    }
  }
  CleanOptions o;
  o.filesFrom = list;
  o.nulSeparated = true;
  o.includeBackups = true; // the report reads every scene the census read
  o.missing = true;
  o.dryRun = true;
  o.quiet = true;
  o.report = report;
  o.module = request.module;
  o.jobs = request.jobs;
  o.version = request.version;
  o.arguments = {"clean", "--files-from", list, "-0", "--missing", "-n", "-q", "--report", report};
  o.sceneDone = sceneDone;
  std::string firstError;
  int status = kBadArguments;
  {
    NullSink none;
    LineSink errors([&](std::string_view said) {
      const std::string line = AsReport(said, report, request.work);
      if (firstError.empty())
        firstError = line;
      errorLine(line);
    });
    Redirect out(std::cout, &none);
    Redirect err(std::cerr, &errors);
    status = Clean(o);
  }
  std::string error;
  const bool read = ReadCleanReport(
      report,
      [&](size_t i, const std::string& file, DryRun&& run) {
        if (i < results.size() && file == request.scenes[i])
          results[i] = std::move(run);
      },
      error);
  for (DryRun& run : results)
    if (!run.made && run.error.empty())
      run.error = "no dry run" + std::string(read ? "" : " (its result could not be kept)") +
                  (firstError.empty() ? "" : ": " + firstError);
  return status;
}

} // namespace standin::cli
