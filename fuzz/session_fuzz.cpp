// Sessions: the input's bytes decoded into script commands (the script
// language of the stand-in) over one of a few small scenes, run against the
// loaded module. After every command: no breach. After every list run: the
// rows equal what the scene file says (scene_oracle.h). After every removal
// that changed the scene: one undo gives the saved bytes of before, and redo
// the bytes of after. At the end: the module gave back every host block.
//
// Input: byte 0 picks the scene (its low bits) and, with its high bit set,
// an older host without the edit area; then two bytes a command (what,
// argument). The host can fail an allocation or refuse an undo entry, a
// detach or a move (`fail ...`), or run out of its own memory inside a call
// that changes the scene (`fail memory N`: that call is refused): a removal
// then stops and takes back what it did, or, on the older host, which cannot
// take back, leaves its deletions as one undo step and says so; a refused
// call always stops the run, and undo always gives back the scene of before.
// ORPHANEX_FUZZ_VERBOSE=1 prints the decoded script as it runs, which
// `standin run fuzz/scenes/NAME.json -` replays (failed lines are comments;
// the first line says so, with --no-edit-area for the older host).
#include "core/breach.h"
#include "core/output.h"
#include "fuzz_support.h"
#include "host/ox_dialog.h"
#include "runtime/host.h"
#include "runtime/runtime.h"
#include "scene/world.h"
#include "scene_oracle.h"
#include "script/script.h"
#include "ui/gui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct SceneFile {
  std::string name;
  std::string json;
  std::vector<std::string> selectable; // `select ...` arguments
};

std::vector<SceneFile> g_scenes;

const char* const kSceneNames[] = {"layers", "shared", "hierarchy", "sparse"};

// Identifiers worth typing: each kind's plug-in in the scenes, the layer
// shader, ordinary types, nothing (0) and an unknown one.
const char* const kIds[] = {"7001", "7002", "7003",  "7004",  "1011123",
                            "5159", "0",    "12345", "-7001", "7003.9"};

constexpr size_t kMaxCommands = 48;

void ObjectPaths(const fuzz::Json& objects, const std::string& prefix, std::vector<std::string>& out) {
  if (!objects.is_array())
    return;
  for (const fuzz::Json& object : objects) {
    const std::string path = prefix + object.value("name", "");
    out.push_back("object " + path);
    if (object.contains("children"))
      ObjectPaths(object["children"], path + "/", out);
  }
}

double ElementValue(int32_t id) {
  for (const standin::ElementInfo& e : standin::OpenDialogElements())
    if (e.id == id && e.kind != OX_ELEM_STATIC)
      return e.value;
  return -1;
}

// How the module reads the number field: toward zero, saturated, NaN as 0.
int32_t Identifier(double value) {
  if (std::isnan(value))
    return 0;
  const double t = std::trunc(value);
  return t <= INT32_MIN ? INT32_MIN : t >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(t);
}

std::string Cells(const fuzz::ListRows& rows) {
  std::string out;
  for (const auto& row : rows) {
    out += "  ";
    for (size_t i = 0; i < row.size(); ++i)
      out += (i ? " | " : "") + row[i];
    out += "\n";
  }
  return out;
}

// The calls the host can be made to refuse, by `fail WORD N`.
struct RefusableCall {
  const char* word;
  standin::Refusal call;
};
const RefusableCall kRefusable[] = {
    {"undo", standin::Refusal::Undo}, {"detach", standin::Refusal::Detach}, {"move", standin::Refusal::Move}};

// Script lines that drive the dialog by its published ids.
std::string SetLine(int32_t id, int64_t value) {
  return "set " + std::to_string(id) + " " + std::to_string(value);
}
std::string PressLine(int32_t id) {
  return "press " + std::to_string(id);
}
std::string MenuLine(int32_t id) {
  return "menu " + std::to_string(id);
}

class Session {
public:
  Session(const SceneFile& scene, bool editArea) : scene_(scene), editArea_(editArea) {
    standin::ResetBreaches();
    standin::SetPrintSink([this](std::string_view line) { printed_.emplace_back(line); });
    std::string error;
    if (!standin::LoadSceneString(scene.json, error))
      fuzz::Finding("scene " + scene.name + " does not load: " + error);
    standin::LoadOptions options;
    options.editArea = editArea;
    if (!host_.LoadModule(ORPHANEX_MODULE_PATH, options))
      fuzz::Finding("the module does not load: " + host_.Error());
    script_ = std::string("# standin run ") + (editArea ? "" : "--no-edit-area ") + "fuzz/scenes/" +
              scene.name + ".json -\n";
  }

  ~Session() { standin::SetPrintSink({}); }

  void Step(uint8_t what, uint8_t arg) {
    const std::string line = Decode(what, arg);
    if (line == PressLine(OX_ID_PROCESS) && standin::HasOpenDialog())
      Process();
    else if (Run(line))
      Armed(line);
  }

  void End() {
    host_.Unload();
    if (standin::BreachCount() != 0)
      Fail("a breach while unloading");
    if (standin::LiveBlocks() != 0)
      Fail(std::to_string(standin::LiveBlocks()) + " host blocks left by the module");
  }

private:
  std::string Decode(uint8_t what, uint8_t arg) {
    auto pick = [&](std::initializer_list<std::string> options) {
      return options.begin()[arg % options.size()];
    };
    switch (what % 20) {
    case 0: return "open";
    case 1: return pick({"close", PressLine(OX_ID_CANCEL)});
    case 2:
    case 3: return PressLine(OX_ID_PROCESS);
    case 4: return SetLine(OX_ID_ACTION, arg % (OX_DO_REMOVE + 1));
    case 5: return SetLine(OX_ID_PLUGIN_TYPE, arg % OX_KIND_COUNT);
    case 6: return SetLine(OX_ID_SCOPE, arg % (OX_SCOPE_SELECTED_ONLY + 1));
    case 7: return "set " + std::to_string(OX_ID_PLUGIN_ID) + " " + kIds[arg % std::size(kIds)];
    case 8:
      return pick({SetLine(OX_ID_WARN, 0), SetLine(OX_ID_WARN, 1), SetLine(OX_ID_KEEP_LAYER_SHADERS, 0),
                   SetLine(OX_ID_KEEP_LAYER_SHADERS, 1)});
    case 9: return pick({"answer yes", "answer no"});
    case 10: return "undo";
    case 11: return "redo";
    case 12: {
      const size_t n = scene_.selectable.size() + 1;
      return arg % n == 0 ? "deselect all" : "select " + scene_.selectable[arg % n - 1];
    }
    case 13: return "choose " + std::to_string(arg % 6);
    case 14: return arg % 4 == 0 ? "document new" : "document activate " + std::to_string(arg % 3);
    case 15: return pick({MenuLine(OX_ID_MENU_ABOUT), MenuLine(OX_ID_MENU_HELP)});
    case 16: return pick({"show list", "show dialog", "show scene", "show selection"});
    case 17:
      // Below 48 an allocation; then the host's own memory inside a call;
      // from 64 on, a refusal of one of the three.
      if (arg < 48)
        return "fail allocation " + std::to_string(arg);
      if (arg < 64)
        return "fail memory " + std::to_string(arg - 48);
      return std::string("fail ") + kRefusable[(arg - 64) / 64].word + " " + std::to_string(arg % 16);
    case 18: return SetLine(OX_ID_ACTION, OX_DO_LIST);
    default: return SetLine(OX_ID_ACTION, OX_DO_REMOVE);
    }
  }

  // Runs one line; false when the command failed (the script keeps it as a
  // comment, since `standin run` would stop there).
  bool Run(const std::string& line) {
    std::optional<standin::ScriptCommand> command;
    std::string error;
    if (!standin::ParseScriptLine(line, command, error) || !command)
      Fail("the decoder made a line the script refuses: " + line + ": " + error);
    standin::MarkBlock();
    bool ok = false;
    try {
      ok = standin::RunScriptCommand(*command, error);
    } catch (const std::exception& e) {
      Fail(line + ": host error: " + e.what());
    }
    standin::CheckUndoBrackets();
    script_ += (ok ? "" : "# failed (" + error + "): ") + line + "\n";
    if (fuzz::Verbose())
      std::fprintf(stderr, "%s%s\n", ok ? "" : "# failed: ", line.c_str());
    fuzz::SetContext(script_);
    if (standin::BreachCount() != 0)
      Fail("breach after '" + line + "'");
    return ok;
  }

  // Which call number of each refusable kind is armed to be refused (0:
  // none), as the host counts them.
  void Armed(const std::string& line) {
    for (size_t i = 0; i < std::size(kRefusable); ++i) {
      const std::string prefix = std::string("fail ") + kRefusable[i].word + " ";
      if (line.rfind(prefix, 0) != 0)
        continue;
      const size_t n = std::stoul(line.substr(prefix.size()));
      armedAt_[i] = n == 0 ? 0 : standin::RefusableCallCount(kRefusable[i].call) + n;
    }
  }

  // "Process" with everything it must leave true.
  void Process() {
    const auto action = static_cast<OxDialogAction>(ElementValue(OX_ID_ACTION));
    const auto type = static_cast<OxPluginKind>(ElementValue(OX_ID_PLUGIN_TYPE));
    const auto scope = static_cast<OxScope>(ElementValue(OX_ID_SCOPE));
    const int32_t id = Identifier(ElementValue(OX_ID_PLUGIN_ID));
    const std::string before = standin::SaveSceneString();
    const size_t printedBefore = printed_.size();
    size_t callsBefore[std::size(kRefusable)];
    for (size_t i = 0; i < std::size(kRefusable); ++i)
      callsBefore[i] = standin::RefusableCallCount(kRefusable[i].call);

    const bool ok = Run(PressLine(OX_ID_PROCESS));

    bool declined = false, stoppedEarly = false, partRemoved = false, cannotMove = false;
    for (size_t i = printedBefore; i < printed_.size(); ++i) {
      declined |= printed_[i] == "answer: no";
      stoppedEarly |= printed_[i].find("Orphanex stopped early:") != std::string::npos;
      partRemoved |=
          printed_[i].find("Some instances were removed; Undo brings them back.") != std::string::npos;
      cannotMove |= printed_[i].find("the host cannot move objects.") != std::string::npos;
    }
    // A refused call stops the run, whatever it was for.
    for (size_t i = 0; i < std::size(kRefusable); ++i) {
      const size_t now = standin::RefusableCallCount(kRefusable[i].call);
      if (armedAt_[i] != 0 && callsBefore[i] < armedAt_[i] && armedAt_[i] <= now) {
        armedAt_[i] = 0;
        if (!stoppedEarly)
          Fail(std::string("the host refused a call (") + kRefusable[i].word +
               ") and the run went on as if not");
      }
    }
    if (partRemoved && editArea_)
      Fail("a host that can cancel an undo bracket was left with part of a removal");
    if (cannotMove && (editArea_ || type != OX_KIND_OBJECT || action != OX_DO_REMOVE))
      Fail("'the host cannot move objects' where no object had to move");
    if (!ok)
      return;
    const std::string after = standin::SaveSceneString();

    if (action == OX_DO_IDENTIFY && !stoppedEarly) {
      const fuzz::Identification want = fuzz::ExpectedIdentification(fuzz::Json::parse(before), id);
      std::vector<std::string> said;
      for (size_t i = printedBefore; i < printed_.size(); ++i)
        if (printed_[i].rfind("message(48): Plugin ", 0) == 0)
          said.push_back(printed_[i].substr(std::string("message(48): ").size()));
      bool fits = said.size() == 1 && said[0].rfind(want.lead, 0) == 0;
      if (fits && !want.names.empty())
        fits = std::find(want.names.begin(), want.names.end(),
                         said[0].substr(want.lead.size(), said[0].size() - want.lead.size() - 1)) !=
                   want.names.end() &&
               said[0].back() == '.';
      if (!fits) {
        std::string names;
        for (const std::string& name : want.names)
          names += " '" + name + "'";
        Fail("identification says the wrong thing\nsaid:\n  " + (said.empty() ? "nothing" : said[0]) +
             (said.size() > 1 ? " (and more)" : "") + "\nexpected:\n  " + want.lead + names + "\nscene:\n" +
             before);
      }
    }
    // A starved run either completes as usual or says it stopped early.
    if (action == OX_DO_LIST) {
      fuzz::ListRows want = fuzz::ExpectedList(fuzz::Json::parse(before), type, scope, id);
      const std::optional<standin::ListCells> list = standin::VisibleList();
      const fuzz::ListRows got = list ? list->rows : fuzz::ListRows{};
      if (stoppedEarly) {
        // A starved list shows what it found, never the not-found row: the
        // complete list with rows left out, none misplaced (a shared shader
        // under a later place than its first).
        const bool notFound = !got.empty() && got[0][0].find(" not found.") != std::string::npos;
        size_t matched = 0;
        for (size_t i = 0; i < want.size() && matched < got.size(); ++i)
          matched += want[i] == got[matched] ? 1 : 0;
        if (notFound || matched != got.size())
          Fail("an incomplete list shows rows it cannot have\nlist:\n" + Cells(got) + "complete list:\n" +
               Cells(want));
      } else if (got != want) {
        Fail("the list differs from the scene file (type " + std::to_string(type) + ", scope " +
             std::to_string(scope) + ", id " + std::to_string(id) + ")\nlist:\n" + Cells(got) +
             "expected:\n" + Cells(want) + "scene:\n" + before);
      }
    }
    if (action != OX_DO_REMOVE)
      return;
    if (declined && after != before)
      Fail("a declined removal changed the scene");
    if (stoppedEarly && !partRemoved && after != before)
      Fail("a removal that stopped early left the scene changed");
    if (partRemoved && after == before)
      Fail("a removal says it removed some instances, and the scene is as before");
    if (stoppedEarly) {
      const std::optional<standin::ListCells> list = standin::VisibleList();
      if (list && !list->rows.empty())
        Fail("a removal that stopped early shows rows\nlist:\n" + Cells(list->rows));
    }
    if (!declined && !stoppedEarly) {
      // What remains to show: the shaders kept inside layer shaders, else the not-found row.
      fuzz::ListRows want;
      if (type == OX_KIND_SHADER && ElementValue(OX_ID_KEEP_LAYER_SHADERS) != 0)
        want = fuzz::ExpectedKept(fuzz::Json::parse(before), scope, id);
      if (type == OX_KIND_SHADER && id != 0 && fuzz::DirectShaders(fuzz::Json::parse(after), scope, id) != 0)
        Fail("a shader removal left shaders of " + std::to_string(id) + " directly in a channel");
      if (want.empty())
        want = fuzz::ExpectedList(fuzz::Json::parse("{}"), type, scope, id);
      const std::optional<standin::ListCells> list = standin::VisibleList();
      const fuzz::ListRows got = list ? list->rows : fuzz::ListRows{};
      if (got != want)
        Fail("the list after a removal differs\nlist:\n" + Cells(got) + "expected:\n" + Cells(want));
    }
    if (after == before)
      return;
    // A removal that stopped after some deletions (an older host) left the rest.
    if (!partRemoved && scope == OX_SCOPE_ALL && type != OX_KIND_SHADER && id != 0 &&
        fuzz::CountInstances(fuzz::Json::parse(after), type, id) != 0)
      Fail("a removal over the whole scene left instances of " + std::to_string(id));
    if (!Run("undo") || standin::SaveSceneString() != before)
      Fail("undo after a removal does not give the scene of before\nbefore:\n" + before + "\nnow:\n" +
           standin::SaveSceneString());
    if (!Run("redo") || standin::SaveSceneString() != after)
      Fail("redo after undo does not repeat the removal\nafter:\n" + after + "\nnow:\n" +
           standin::SaveSceneString());
  }

  [[noreturn]] void Fail(const std::string& what) {
    fuzz::SetContext(script_);
    fuzz::Finding(what);
  }

  const SceneFile& scene_;
  bool editArea_;
  size_t armedAt_[std::size(kRefusable)] = {};
  standin::Host host_;
  std::vector<std::string> printed_;
  std::string script_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : kSceneNames) {
    SceneFile scene{name, fuzz::ReadFuzzFile(std::string("scenes/") + name + ".json"), {}};
    if (scene.json.empty())
      fuzz::Finding(std::string("cannot read fuzz/scenes/") + name + ".json");
    const fuzz::Json json = fuzz::Json::parse(scene.json);
    ObjectPaths(json.value("objects", fuzz::Json::array()), "", scene.selectable);
    for (const fuzz::Json& material : json.value("materials", fuzz::Json::array()))
      scene.selectable.push_back("material " + material.value("name", ""));
    g_scenes.push_back(std::move(scene));
  }
  // Held open for the whole process: every session's load is then a warm
  // one, and libFuzzer sees the module's coverage counters once.
  if (dlopen(ORPHANEX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL) == nullptr)
    fuzz::Finding(std::string("cannot load the module: ") + dlerror());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetInput(data, size);
  if (size == 0)
    return 0;
  Session session(g_scenes[(data[0] & 0x7f) % g_scenes.size()], (data[0] & 0x80) == 0);
  for (size_t i = 1; i + 1 < size && i / 2 < kMaxCommands; i += 2)
    session.Step(data[i], data[i + 1]);
  session.End();
  return 0;
}
