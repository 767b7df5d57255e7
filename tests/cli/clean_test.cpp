// `standin clean`: one removal run per scene through the dialog, the report
// (removed per kind, the re-scan), and the files: written whole or not at
// all, originals kept, bad scenes skipped while the others go on.
#include "cli_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace standin::test {
namespace {

namespace fs = std::filesystem;

// Runs the program's clean command on a copy of the example studio scene and on small scenes
// written inline, then checks stdout, stderr, exit status and the files left in the test folder.
// Each test gets a new fixture, and so a new folder and a new copy of the studio scene. Most tests
// then run census on the written scene through CensusRow, which shows that what the report says
// went is really gone from the file. Loops within a test reuse one output path, so each pass
// deletes it before running.
class Clean : public ::testing::Test {
protected:
  // What census says about one type id in a scene: "" when it has none.
  std::string CensusRow(const std::string& scene, const std::string& id) {
    // A census that fails makes the test fail but still returns, so the caller sees "" rather than
    // a crash.
    const CliResult census = RunStandin({"census", "--format", "csv", scene}, dir);
    EXPECT_EQ(census.status, 0) << census.err;
    // Searching for ",id," matches the id only as a whole CSV field, so 1057311 cannot match
    // inside a longer id; the first row that matches is the one taken.
    const size_t at = census.out.find("," + id + ",");
    if (at == std::string::npos)
      return "";
    // When the match is on the first line, rfind returns npos and the unsigned +1 wraps to 0, so
    // the row starts at the beginning of the output.
    const size_t start = census.out.rfind('\n', at) + 1;
    // Rows are taken to end with "\r\n", so the row stops before the '\r'; when there is none,
    // find gives npos and substr takes the rest of the output.
    return census.out.substr(start, census.out.find('\r', at) - start);
  }

  // Members are initialized in declaration order, so dir exists before studio writes into it;
  // swapping these two fields would write into a folder that is not yet made.
  CliDir dir;
  // The copy lives in the test folder, so in-place runs and .bak files never touch the example,
  // which the tests also compare against.
  std::string studio = dir.Write("studio.json", ReadFile(Example("studio.json")));
};

TEST_F(Clean, RemovesEachKindAndReScansTheResult) {
  // One clean run with the given options, and what the run must report and leave in the scene.
  struct Case {
    std::vector<std::string> options;
    std::string report;    // stdout after "FILE: ", without the "saved" line
    bool left;             // the census of the output still has the id
    // Defaults to empty, so any text on stderr fails every case that sets no note.
    std::string note = ""; // the module's message on stderr
  };
  // The tag, object, videopost and shader cases show how each kind is named. The scope cases show
  // how many of the 5 tags a selection reaches: 2 with scope 2 and 3 with scope 1. The last two
  // cases show several ids without --type, and a kind spelled in another case.
  const Case cases[] = {
      // Tags as their object's path and their name.
      {{"--id", "1057311", "--type", "tag"},
       "removed 5 of 5 tags of plug-in 1057311\n    Set/Backdrop #Drift Dynamics\n    Set/Vase #Drift "
       "Dynamics\n"
       "      #Drift Dynamics.1\n    Set/Vase/Rim #Drift Dynamics\n    Camera #Drift Dynamics\n"
       "  re-scan: no tag of plug-in 1057311 left\n",
       false},
      // Objects by path; they take their tags along ('+', with their type);
      // the object kept below them moves up, from where it was to where it goes.
      {{"--id", "1049012", "--type", "object"},
       "removed 2 of 2 objects of plug-in 1049012\n    Scatter Cloud/Scatter Cloud.1\n    Scatter Cloud\n"
       "      + tag #Phong [5612]\n"
       "    Scatter Cloud/Scatter Cloud.1/Gravel -> Gravel (moves up)\n"
       "  removed per kind and id: 1 tag of 5612, 2 objects of 1049012\n"
       "  moved up instead of going: 1 object of 5159\n"
       "  re-scan: no object of plug-in 1049012 left\n",
       false},
      // Videoposts by name.
      {{"--id", "1036221", "--type", "videopost"},
       "removed 2 of 2 videoposts of plug-in 1036221\n    Lens Bloom\n    Lens Bloom.1\n"
       "  re-scan: no videopost of plug-in 1036221 left\n",
       false},
      // Shaders by material, channel (or reflectance entry) and layer path:
      // in channels, reflectance layers and nested layer shaders.
      {{"--id", "1060007", "--type", "shader"},
       "removed 4 of 4 shaders of plug-in 1060007\n    Ceramic / channel 0: Grain\n"
       "    Ceramic / reflectance 0: Coat Grain\n    Ceramic / reflectance 1: Coat Mix / layer 0: Speckle\n"
       "    Concrete / channel 0: Mix / layer 1: Inner Mix / layer 0: Grime\n"
       "  re-scan: no shader of plug-in 1060007 left\n",
       false},
      // Layer shaders take the shaders inside them along.
      {{"--id", "1011123", "--type", "shader"},
       "removed 3 of 3 shaders of plug-in 1011123\n    Ceramic / reflectance 1: Coat Mix\n"
       "      + shader Ceramic / reflectance 1: Coat Mix / layer 0: Speckle [1060007]\n"
       "    Concrete / channel 0: Mix\n      + shader Concrete / channel 0: Mix / layer 0: Base [5833]\n"
       "      + shader Concrete / channel 0: Mix / layer 1: Inner Mix [1011123]\n"
       "      + shader Concrete / channel 0: Mix / layer 1: Inner Mix / layer 0: Grime [1060007]\n"
       "  removed per kind and id: 1 shader of 5833, 3 shaders of 1011123, 2 shaders of 1060007\n"
       "  re-scan: no shader of plug-in 1011123 left\n",
       false},
      {{"--id", "1060007", "--type", "shader", "--keep-layer-shaders"},
       "removed 2 of 4 shaders of plug-in 1060007\n    Ceramic / channel 0: Grain\n"
       "    Ceramic / reflectance 0: Coat Grain\n  re-scan: 2 shaders of plug-in 1060007 left "
       "(--keep-layer-shaders keeps those inside layer shaders)\n",
       true,
       "message(48): Please note that not all shaders were deleted.\\nIt is possible that these are within a "
       "Layer "
       "shader.\\nIf so, these will be listed in the shader list.\n"},
      // Vase is selected: scope 2 takes its own tags only.
      {{"--id", "1057311", "--type", "tag", "--scope", "2"},
       "removed 2 of 5 tags of plug-in 1057311\n    Set/Vase #Drift Dynamics\n      #Drift "
       "Dynamics.1\n"
       "  re-scan: 3 tags of plug-in 1057311 left (outside the selection that --scope 2 works on)\n",
       true},
      {{"--id", "1057311", "--type", "tag", "--scope", "1"},
       "removed 3 of 5 tags of plug-in 1057311\n    Set/Vase #Drift Dynamics\n      #Drift "
       "Dynamics.1\n"
       "    Set/Vase/Rim #Drift Dynamics\n  re-scan: 2 tags of plug-in 1057311 left (outside the selection "
       "that "
       "--scope 1 works on)\n",
       true},
      // Without --type every kind in which the id occurs; kinds in any case.
      {{"--id", "1036221", "--id", "1057311"},
       "removed 5 of 5 tags of plug-in 1057311\n    Set/Backdrop #Drift Dynamics\n    Set/Vase #Drift "
       "Dynamics\n"
       "      #Drift Dynamics.1\n    Set/Vase/Rim #Drift Dynamics\n    Camera #Drift Dynamics\n"
       "  re-scan: no tag of plug-in 1057311 left\n" +
           studio +
           ": removed 2 of 2 videoposts of plug-in 1036221\n    Lens Bloom\n    Lens Bloom.1\n"
           "  re-scan: no videopost of plug-in 1036221 left\n"
           "  in all: removed 7 nodes: 5 tags of 1057311, 2 videoposts of 1036221\n",
       false},
      {{"--id", "1036221", "--type", "VideoPost"},
       "removed 2 of 2 videoposts of plug-in 1036221\n    Lens Bloom\n    Lens Bloom.1\n"
       "  re-scan: no videopost of plug-in 1036221 left\n",
       false},
  };
  // One output path shared by all cases; every case overwrites it.
  const std::string out = dir / "out.json";
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& option : c.options)
      line += option + " ";
    // The trace shows the options of the failing case, such as "--id 1057311 --type tag ".
    SCOPED_TRACE(line);
    // Without this, a case whose run writes nothing would be checked against the previous case's
    // output.
    fs::remove(out);
    // The scene and -o come first and the case's options after; the report must not depend on this
    // order.
    std::vector<std::string> args = {"clean", studio, "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = RunStandin(args, dir);
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole of stdout is compared: the scene path, ": ", the case's report, then the saved
    // line naming the output.
    EXPECT_EQ(result.out, studio + ": " + c.report + "  saved " + out + "\n");
    EXPECT_EQ(result.err, c.note) << "without --verbose: the module's messages only";
    // options[1] is the first --id value in every case. When a case holds several ids, only that
    // first id is checked against the census.
    EXPECT_EQ(CensusRow(out, c.options[1]).empty(), !c.left);
  }
  // Ten runs with -o must all have left the input copy byte for byte as the example is.
  EXPECT_EQ(ReadFile(studio), ReadFile(Example("studio.json"))) << "the original is untouched";
}

TEST_F(Clean, DryRunReportsAndWritesNothing) {
  // A snapshot of every file in the folder except the runner files, compared after the run.
  const std::set<std::string> before = dir.Files();
  const CliResult result = RunStandin(
      {"clean", studio, "--id", "1057311", "--type", "tag", "--dry-run", "-o", dir / "out.json"}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            studio + ": would remove 5 of 5 tags of plug-in 1057311\n    Set/Backdrop #Drift Dynamics\n"
                     "    Set/Vase #Drift Dynamics\n      #Drift Dynamics.1\n"
                     "    Set/Vase/Rim #Drift Dynamics\n    Camera #Drift Dynamics\n"
                     "  re-scan: no tag of plug-in 1057311 left\n  dry run: nothing written\n");
  // An equal set means neither out.json nor any temporary file was created.
  EXPECT_EQ(dir.Files(), before);
}

TEST_F(Clean, InPlaceKeepsTheOriginalAsBak) {
  const std::string original = ReadFile(studio);
  // A mode set here, so the final check shows that the replaced file took over the mode of the
  // file it replaced.
  chmod(studio.c_str(), 0640);
  const CliResult result =
      RunStandin({"clean", studio, "--id", "1036221", "--type", "videopost", "--in-place"}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("  saved " + studio + " (the scene as it was before this run is kept as " +
                            studio + ".bak)\n"),
            std::string::npos)
      << result.out;
  // The runner files are left out of Files(), so exactly two names mean no temporary file from the
  // write survives.
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"studio.json", "studio.json.bak"}))
      << "no temporary file left";
  EXPECT_EQ(ReadFile(studio + ".bak"), original);
  // Empty means the census of the rewritten scene has no row for the videopost id.
  EXPECT_EQ(CensusRow(studio, "1036221"), "");
  struct stat info {};
  ASSERT_EQ(stat(studio.c_str(), &info), 0);
  // Only the permission bits are compared; the file type bits in st_mode are masked off.
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file keeps its mode";
}

// The objects kept below removed ones move up into their place: the report
// names each, from where it was to where it goes, beside what went; the
// written scene holds them there, and the host's undo of the same removal
// gives back the scene's bytes.
TEST_F(Clean, ObjectsKeptBelowRemovedOnesMoveUpAndAreNamed) {
  // Scatter (selected) holds Cluster (the same plug-in) and Stone; Cluster
  // holds Rock (with Pebble below it) and Moss.
  const std::string scene = dir.Write("chain.json", R"({"plugins": [{"id": 5159, "type": 5, "name": "Cube"},
      {"id": 5140, "type": 5, "name": "Null"}, {"id": 5612, "type": 6, "name": "Phong"}],
    "objects": [{"name": "Set", "type": 5140, "children": [
      {"name": "Scatter", "type": 1049012, "selected": true, "tags": [{"name": "Phong", "type": 5612}],
       "children": [
        {"name": "Cluster", "type": 1049012, "children": [
          {"name": "Rock", "type": 5159, "children": [{"name": "Pebble", "type": 5159}]},
          {"name": "Moss", "type": 5159}]},
        {"name": "Stone", "type": 5159}]},
      {"name": "Floor", "type": 5159}]}]})");
  // One run that removes the two 1049012 objects of the chain scene. The report is compared up to
  // the re-scan, and the written tree with the output of show scene.
  struct Case {
    const char* rule;
    std::vector<std::string> options;
    std::string report;              // stdout after "FILE: ", up to the re-scan
    std::vector<std::string> result; // `show scene` of the written scene
  };
  // The dry run and the real run must list the same three moves up. With scope 2, only the
  // selected Scatter goes, so Cluster moves up holding Rock and Moss and is counted under 1049012
  // among the moved.
  const Case cases[] = {
      {"a chain of removed objects: what they held moves up past both, named once",
       {"-n"},
       "would remove 2 of 2 objects of plug-in 1049012\n    Set/Scatter/Cluster\n    Set/Scatter\n"
       "      + tag #Phong [5612]\n"
       "    Set/Scatter/Cluster/Rock -> Set/Rock (moves up)\n"
       "    Set/Scatter/Cluster/Moss -> Set/Moss (moves up)\n"
       "    Set/Scatter/Stone -> Set/Stone (moves up)\n"
       "  would remove per kind and id: 1 tag of 5612, 2 objects of 1049012\n"
       "  would move up instead of going: 3 objects of 5159\n",
       {}},
      {"for real, the same",
       {"-o", dir / "out.json"},
       "removed 2 of 2 objects of plug-in 1049012\n    Set/Scatter/Cluster\n    Set/Scatter\n"
       "      + tag #Phong [5612]\n"
       "    Set/Scatter/Cluster/Rock -> Set/Rock (moves up)\n"
       "    Set/Scatter/Cluster/Moss -> Set/Moss (moves up)\n"
       "    Set/Scatter/Stone -> Set/Stone (moves up)\n"
       "  removed per kind and id: 1 tag of 5612, 2 objects of 1049012\n"
       "  moved up instead of going: 3 objects of 5159\n",
       {"Set [5140]", "  Rock [5159]", "    Pebble [5159]", "  Moss [5159]", "  Stone [5159]",
        "  Floor [5159]"}},
      {"scope 2: Cluster was not selected, so it is not removed but moves up with what it holds",
       {"--scope", "2", "-o", dir / "out.json"},
       "removed 1 of 2 objects of plug-in 1049012\n    Set/Scatter\n      + tag #Phong [5612]\n"
       "    Set/Scatter/Cluster -> Set/Cluster (moves up)\n    Set/Scatter/Stone -> Set/Stone (moves up)\n"
       "  removed per kind and id: 1 tag of 5612, 1 object of 1049012\n"
       "  moved up instead of going: 1 object of 5159, 1 object of 1049012\n",
       {"Set [5140]", "  Cluster [1049012]", "    Rock [5159]", "      Pebble [5159]", "    Moss [5159]",
        "  Stone [5159]", "  Floor [5159]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Removed so that the dry-run case's check that nothing exists tests that run and not a
    // leftover.
    fs::remove(dir / "out.json");
    std::vector<std::string> args = {"clean", scene, "--id", "1049012", "--type", "object"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = RunStandin(args, dir);
    EXPECT_EQ(result.status, 0) << result.err;
    // If the re-scan line is missing, find gives npos and substr keeps all of stdout, which then
    // fails the compare.
    EXPECT_EQ(result.out.substr(0, result.out.find("  re-scan: ")), scene + ": " + c.report);
    // An empty expected tree marks the dry-run case, which has no file to show.
    if (c.result.empty()) {
      EXPECT_FALSE(fs::exists(dir / "out.json")) << "a dry run writes nothing";
      continue;
    }
    // "-" makes run read its script from stdin, here a single show scene command.
    const CliResult shown = RunStandin({"run", dir / "out.json", "-"}, dir, "show scene\n");
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> lines;
    // Collects every line from the first one starting "Set [" to the end of the output. For "\nSet
    // [5140]\n  Rock [5159]\n" this gives "Set [5140]" and "  Rock [5159]". The at + 1 bound stops
    // at the trailing newline, and a last line without one ends the loop through npos.
    for (size_t at = shown.out.find("\nSet ["); at != std::string::npos && at + 1 < shown.out.size();) {
      const size_t end = shown.out.find('\n', at + 1);
      lines.push_back(shown.out.substr(at + 1, end - at - 1));
      at = end;
    }
    EXPECT_EQ(lines, c.result) << "the written scene holds what the report says";
  }

  // The host's undo of that removal gives back the scene as it was, byte for
  // byte: every move up is part of the one undo step.
  const CliResult undone =
      RunStandin({"run", scene, "-"}, dir,
                 "save " + dir / "before.json" +
                     "\nopen\nset 5008 2\nset 5006 2\nset 5009 0\nset 1005 1049012\n"
                     "press 1002\nshow list\nexpect Object plugin 1049012 not found.\nundo\nsave " +
                     dir / "undone.json" + "\n");
  // The script saves the scene before any change, drives the dialog and checks that the removal
  // happened, then undoes it and saves again. Both files are written by the same save command, so
  // they can be compared byte for byte.
  EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
  EXPECT_EQ(ReadFile(dir / "undone.json"), ReadFile(dir / "before.json"));
}

// What --missing asks for but no removal can take is never a target: an
// unknown material type (Orphanex cannot remove materials) and type id 0 (no
// plug-in's). Each reason is said once a scene, the scene is not failed, and
// the nodes stay in the written scene.
TEST_F(Clean, MaterialsAndTypeZeroAreNamedAndLeft) {
  // The registry knows only 5703 and 5159. So 1234567, 7654321, 1057311 and 1049012 count as
  // missing, and type 0 is what --missing also asks about.
  const std::string plugins =
      R"("plugins": [{"id": 5703, "type": 2, "name": "Material"}, {"id": 5159, "type": 5,
      "name": "Cube"}])";
  // It holds one removable tag, two tags and objects of type 0, three materials of unknown types,
  // and one material of a known type.
  const std::string paint = dir.Write("paint.json", "{" + plugins + R"(,
    "objects": [{"name": "Cube", "type": 5159, "tags": [{"name": "Drift", "type": 1057311},
                                                        {"name": "Mark", "type": 0}]},
                {"name": "Thing", "type": 0}],
    "materials": [{"name": "Car Paint", "type": 1234567}, {"name": "Tyre", "type": 7654321},
                  {"name": "Car Paint.1", "type": 1234567}, {"name": "Mat", "type": 5703}]})");
  // It holds only nodes that cannot be removed, one object of type 0 and one unknown material, so
  // the run has nothing to do.
  const std::string only = dir.Write("only.json", "{" + plugins + R"(,
    "objects": [{"name": "Thing", "type": 0}], "materials": [{"name": "Car Paint", "type": 1234567}]})");
  // It has no nodes at all; its exit status is the reference for "nothing to remove".
  const std::string nothing = dir.Write("nothing.json", "{" + plugins + "}");
  // Each reason appears once per scene, with the counts grouped per id. Materials come before type
  // 0.
  const std::string left =
      "  left as they are: 2 materials of plug-in 1234567, 1 material of plug-in 7654321 "
      "(Orphanex cannot remove materials)\n"
      "  left as they are: 1 object, 1 tag of type id 0 (no plug-in's: 0 means none)\n";

  const CliResult mixed = RunStandin({"clean", paint, "--missing", "-o", dir / "out.json"}, dir);
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_EQ(mixed.out, paint +
                           ": removed 1 of 1 tag of plug-in 1057311\n    Cube #Drift\n"
                           "  re-scan: no tag of plug-in 1057311 left\n" +
                           left + "  saved " + dir / "out.json" + "\n");
  // The unknown material type is still in the written scene, with the same row the input had.
  EXPECT_EQ(CensusRow(dir / "out.json", "1234567"),
            "type," + dir / "out.json" + ",material,1234567,2,false,1,,Car Paint");
  // Of the two type-0 nodes the tag is checked; the object Thing also stays, per the left line.
  EXPECT_EQ(CensusRow(dir / "out.json", "0"), "type," + dir / "out.json" + ",tag,0,1,false,1,,Mark")
      << "type 0 stays";

  // A scene with nothing else ends as a scene with nothing missing does.
  const CliResult alone = RunStandin({"clean", only, "--missing", "-n"}, dir);
  EXPECT_EQ(
      alone.out,
      only + ": nothing to remove (nothing that Orphanex can remove)\n"
             "  left as they are: 1 material of plug-in 1234567 (Orphanex cannot remove materials)\n"
             "  left as they are: 1 object of type id 0 (no plug-in's: 0 means none)\n"
             "nothing to remove: no scene holds a tag, shader, object or videopost of a plug-in "
             "that its registry does not know, where Orphanex can reach it. 'standin census SCENE...' lists "
             "the plug-ins each "
             "scene carries.\n");
  // Nodes left on purpose must not also raise a warning about what is left after the removal.
  EXPECT_EQ(alone.err.find("left after the removal"), std::string::npos) << alone.err;
  // The exit status is not fixed here. It must only equal that of a scene with nothing missing, so
  // the left nodes do not turn the run into a failure.
  EXPECT_EQ(alone.status, RunStandin({"clean", nothing, "--missing", "-n"}, dir).status);

  // Asked for by id, a material type is named and left alike.
  const CliResult byId = RunStandin({"clean", only, "--id", "1234567", "-n"}, dir);
  EXPECT_EQ(byId.out,
            only + ": nothing to remove (nothing that Orphanex can remove)\n"
                   "  left as they are: 1 material of plug-in 1234567 (Orphanex cannot remove materials)\n");
}

// The plug-in reads the reflectance channel through the material's
// reflectance layers, never its own slot: a shader held there (and what only
// it leads to) is beyond reach. Census counts those apart, clean names and
// leaves them, and neither the run nor a re-run is a failure. A reference
// from a place the walk reads (the material's own reflectance entry, a layer
// shader in another channel) brings such a shader back into reach.
TEST_F(Clean, ReflectanceSlotShadersAreBeyondReach) {
  const std::string plugins = R"("plugins": [{"id": 5703, "type": 2, "name": "Material"},
      {"id": 1011123, "type": 1, "name": "Layer"}])";
  // The uid "C" is what the "ref" entries in the cases point at.
  const std::string coat = R"({"name": "Coat", "type": 1060007, "uid": "C"})";
  // The coat wrapped as the only layer of a layer shader. It is still beyond reach when that layer
  // shader sits in the slot.
  const std::string layered =
      R"({"name": "L", "type": 1011123, "layers": [{"kind": 2, "shader": )" + coat + "}]}";
  struct Case {
    const char* what;
    std::string materials;
    // How many 1060007 shaders census must count as beyond reach and as reachable. Their sum is
    // the total count.
    size_t beyond, reachable;
  };
  // Channel "3" holds the reflectance slot in each case. A reference from another material does
  // not bring the coat into reach, but a reference from the same material or from a layer shader
  // in channel "0" does.
  const Case cases[] = {
      {"in the slot", R"({"name": "M", "type": 5703, "channels": {"3": )" + coat + "}}", 1, 0},
      {"inside a layer shader in the slot",
       R"({"name": "M", "type": 5703, "channels": {"3": )" + layered + "}}", 1, 0},
      {"beside one in a channel the walk reads",
       R"({"name": "M", "type": 5703, "channels": {"0": {"name": "G", "type": 1060007}, "3": )" + coat + "}}",
       1, 1},
      {"linked by its own material's reflectance entry",
       R"({"name": "M", "type": 5703, "channels": {"3": )" + coat + R"(}, "reflectance": [{"ref": "C"}]})", 0,
       1},
      {"linked by another material's reflectance entry",
       R"({"name": "M", "type": 5703, "channels": {"3": )" + coat +
           R"(}}, {"name": "N", "type": 5703, "reflectance": [{"ref": "C"}]})",
       1, 0},
      {"linked by a layer shader the walk reads",
       R"({"name": "M", "type": 5703, "channels": {"3": )" + coat +
           R"(, "0": {"name": "L", "type": 1011123, "layers": [{"kind": 2, "ref": "C"}]}}})",
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites slot.json, so the in-place runs below start from this case's scene.
    const std::string scene =
        dir.Write("slot.json", "{" + plugins + R"(, "materials": [)" + c.materials + "]}");
    const CliResult census = RunStandin({"census", "--format", "json", scene}, dir);
    ASSERT_EQ(census.status, 0) << census.err;
    const nlohmann::json totals = nlohmann::json::parse(census.out)["totals"];
    const auto shader = std::find_if(totals.begin(), totals.end(), [](const nlohmann::json& t) {
      return t["id"] == 1060007 && t["kind"] == "shader";
    });
    ASSERT_NE(shader, totals.end()) << census.out;
    // For example, "beside one in a channel the walk reads" has 1 beyond and 1 reachable, so
    // census must count 2.
    EXPECT_EQ((*shader)["count"], c.beyond + c.reachable);
    EXPECT_EQ((*shader)["beyondReach"], c.beyond);

    // The left line is expected only when something is beyond reach. When beyond is 0 it is empty,
    // and the report ends with the re-scan line.
    const std::string left = c.beyond == 0
                                 ? ""
                                 : "  left as they are: 1 shader of plug-in 1060007 (held in a "
                                   "reflectance channel's own slot, which Orphanex never reads: it "
                                   "reads that channel through the material's reflectance layers)\n";
    // An in-place run; when it writes, it leaves slot.json.bak, which is removed at the end of the
    // pass.
    const CliResult run = RunStandin({"clean", scene, "--missing", "--in-place"}, dir);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("left after the removal"), std::string::npos) << run.err;
    if (c.reachable == 0) {
      // With nothing reachable, nothing is written, so this closing line also says "nothing
      // written".
      EXPECT_EQ(run.out, scene + ": nothing to remove (nothing that Orphanex can remove)\n" + left +
                             "nothing to remove: no scene holds a tag, shader, object or videopost of a "
                             "plug-in that its registry does not know, where Orphanex can reach it; nothing "
                             "written. 'standin census SCENE...' lists the plug-ins each scene carries.\n");
    } else {
      EXPECT_NE(run.out.find(scene + ": removed 1 of 1 shader of plug-in 1060007\n"), std::string::npos)
          << run.out;
      EXPECT_NE(run.out.find("  re-scan: no shader of plug-in 1060007 left\n" + left), std::string::npos)
          << run.out;
    }
    // A second run finds only the shaders beyond reach, or nothing, and must still not fail.
    const CliResult again = RunStandin({"clean", scene, "--missing", "--in-place"}, dir);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    // A census row for 1060007 survives both runs only when some shader was beyond reach.
    EXPECT_EQ(CensusRow(scene, "1060007").empty(), c.beyond == 0);
    // Removing a file that does not exist is not an error, so passes with nothing written need no
    // check here.
    fs::remove(scene + ".bak");
  }

  // Census says it once a scene.
  const std::string scene =
      dir.Write("slot.json", "{" + plugins + R"(, "materials": [)" + cases[0].materials + "]}");
  const CliResult text = RunStandin({"census", scene}, dir);
  EXPECT_NE(
      text.out.find("  beyond Orphanex's reach ('standin clean' leaves them): 1 shader of 1060007 (held "
                    "in a reflectance channel's own slot"),
      std::string::npos)
      << text.out;
}

TEST_F(Clean, ManyScenesGoOnPastABadOne) {
  // The object has no "type", so this scene fails to read while the other two are still cleaned.
  const std::string bad = dir.Write("in/bad.json", "{\"objects\": [ {\"name\": \"A\"} ]}");
  const std::string second = dir.Write("in/second.json", R"({"objects": [ {"name": "A", "type": 5159,
      "tags": [ {"name": "T", "type": 1057311}, {"name": "U", "type": 1057311} ]} ]})");
  // --out-dir takes the place of -o when there are several scenes.
  const CliResult result = RunStandin(
      {"clean", studio, bad, second, "--id", "1057311", "--type", "tag", "--out-dir", dir / "cleaned"}, dir);
  // Status 3 means some scenes were done and at least one failed. The whole-failure cases
  // elsewhere return 2.
  EXPECT_EQ(result.status, 3) << "partly done: not every scene was cleaned";
  const std::string tags =
      "    Set/Backdrop #Drift Dynamics\n    Set/Vase #Drift Dynamics\n"
      "      #Drift Dynamics.1\n    Set/Vase/Rim #Drift Dynamics\n    Camera #Drift Dynamics\n";
  // The failed scene prints nothing on stdout; it shows only in the summary, with its path.
  EXPECT_EQ(result.out, studio + ": removed 5 of 5 tags of plug-in 1057311\n" + tags +
                            "  re-scan: no tag of plug-in 1057311 left\n  saved " +
                            dir / "cleaned/studio.json\n" + second +
                            ": removed 2 of 2 tags of plug-in 1057311\n    A #T\n      #U\n"
                            "  re-scan: no tag of plug-in 1057311 left\n  saved " +
                            dir / "cleaned/in/second.json\n" +
                            "summary: 3 files: 2 changed, 0 unchanged, 1 failed (" + bad +
                            "); removed 7 nodes; 2 files written\n");
  // The progress lines on stderr count scenes as [i/n], and the read error follows the line of its
  // scene.
  EXPECT_EQ(result.err, "clean: [1/3] " + studio + "\nclean: [2/3] " + bad +
                            "\nstandin clean: cannot read scene " + bad +
                            ": objects[0]: missing key \"type\"\nclean: [3/3] " + second + "\n");
  // The outputs keep each input's path below the folder, so in/second.json is written to
  // cleaned/in/second.json.
  EXPECT_EQ(dir.Files(), (std::set<std::string>{"studio.json", "in/bad.json", "in/second.json",
                                                "cleaned/studio.json", "cleaned/in/second.json"}))
      << "--out-dir keeps the folders below the inputs";
}

TEST_F(Clean, AnOutputThatCannotBeWrittenLeavesNothingBehind) {
  // The file "keep" makes "folder" an existing directory, which the second target then tries to
  // write as a file.
  const std::string folder = dir.Write("folder/keep", "x");
  // One target whose parent folders do not exist, and one that is a directory.
  const std::vector<std::string> targets = {dir / "no/such/folder/out.json", dir / "folder"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const std::set<std::string> before = dir.Files();
    const CliResult result =
        RunStandin({"clean", studio, "--id", "1057311", "--type", "tag", "-o", target}, dir);
    // Status 2, not 3: the only scene failed.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("standin clean: cannot write " + target + ": "), std::string::npos)
        << result.err;
    // The same file set before and after shows that no temporary file and no partial output was
    // left.
    EXPECT_EQ(dir.Files(), before) << "no temporary file, no partial output";
  }
}

// The listing names an object's path once for all its tags (two objects of
// one path are two objects), while the report keeps each tag's object path.
TEST_F(Clean, AnObjectsPathIsNamedOnceForItsTags) {
  // Two objects named A, one with three 1057311 tags around a kept 5612 tag, and a 1049012 object
  // that carries two 5612 tags.
  const std::string scene = dir.Write("same.json", R"({"objects": [
      {"name": "A", "type": 5159, "tags": [{"name": "T", "type": 1057311}, {"name": "U", "type": 1057311},
                                         {"name": "Keep", "type": 5612}, {"name": "V", "type": 1057311}]},
      {"name": "A", "type": 5159, "tags": [{"name": "T", "type": 1057311}]},
      {"name": "B", "type": 1049012, "tags": [{"name": "P", "type": 5612}, {"name": "Q", "type": 5612}]}]})");
  const CliResult result = RunStandin(
      {"clean", scene, "--id", "1057311", "--id", "1049012", "-n", "--report", dir / "r.json"}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  // The first A lists its three tags under one path line. The second A has its own path line, and
  // the tags P and Q are counted as taken along with B.
  EXPECT_EQ(result.out, scene +
                            ": would remove 4 of 4 tags of plug-in 1057311\n"
                            "    A #T\n      #U\n      #V\n"
                            "    A #T\n" // another object of the same path
                            "  re-scan: no tag of plug-in 1057311 left\n" +
                            scene +
                            ": would remove 1 of 1 object of plug-in 1049012\n"
                            "    B\n      + tag #P [5612]\n      + tag #Q [5612]\n"
                            "  would remove per kind and id: 2 tags of 5612, 1 object of 1049012\n"
                            "  re-scan: no object of plug-in 1049012 left\n"
                            "  in all: would remove 7 nodes: 2 tags of 5612, 4 tags of 1057311, 1 object of "
                            "1049012\n"
                            "  dry run: nothing written\n");
  const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "r.json"));
  // The first run is the one for 1057311; its four nodes each carry the full object path and are
  // not folded like the listing.
  const nlohmann::json& nodes = report["files"][0]["runs"][0]["nodes"];
  ASSERT_EQ(nodes.size(), 4u);
  for (const nlohmann::json& node : nodes)
    EXPECT_EQ(node["object"], nlohmann::json::array({"A"})) << "each tag keeps its object's path: " << node;
  // Node 1 of the second run is the first tag taken along with B, and it carries B's path like the
  // tags of the first run.
  EXPECT_EQ(report["files"][0]["runs"][1]["nodes"][1],
            nlohmann::json::parse(R"({"change":"deleted","kind":"tag","id":5612,"name":"P","within":1,
                                      "object":["B"]})"));
}

// A tag at the end of a chain a million levels deep is found and removed;
// the result is written and reads back.
TEST_F(Clean, AMillionLevelChain) {
  constexpr size_t kDepth = 1000000;
  // A million N objects nested one in another, with a Leaf holding the one tag at the bottom.
  const std::string chain = dir.Write("chain.json", DeepChainScene(kDepth));
  const CliResult result =
      RunStandin({"clean", chain, "--id", "1057311", "--type", "tag", "-o", dir / "out.json"}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind(chain + ": removed 1 of 1 tag of plug-in 1057311\n", 0), 0u) << result.out;
  EXPECT_EQ(CensusRow(dir / "out.json", "1057311"), "");
  // 1000001 objects of type 5140: the million N objects plus the Leaf, all still there after the
  // tag went.
  EXPECT_EQ(CensusRow(dir / "out.json", "5140"),
            "type," + dir / "out.json" + ",object,5140,1000001,false,1,,N");
}

// Compact by default: no larger than the input written compactly, and the
// same scene as --pretty, which is what `save` writes.
TEST_F(Clean, WritesCompactUnlessAskedToIndent) {
  // The argument list ends with -o, so each call appends the output path first and then any other
  // flags.
  const std::vector<std::string> args = {"clean", studio, "--id", "1057311", "--type", "tag", "-o"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = args;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  ASSERT_EQ(RunStandin(with({dir / "compact.json"}), dir).status, 0);
  ASSERT_EQ(RunStandin(with({dir / "pretty.json", "--pretty"}), dir).status, 0);
  const std::string compact = ReadFile(dir / "compact.json");
  const std::string pretty = ReadFile(dir / "pretty.json");
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  // dump() with no indent is the input written compactly; the output must be smaller because five
  // tags went.
  EXPECT_LT(compact.size(), nlohmann::json::parse(ReadFile(studio)).dump().size()) << "tags were removed";
  // --pretty indents by two spaces, starting with the plugins array.
  EXPECT_EQ(pretty.rfind("{\n  \"plugins\": [\n", 0), 0u) << pretty.substr(0, 40);
  const CliResult saved =
      RunStandin({"run", dir / "compact.json", "-"}, dir, "save " + (dir / "resaved.json") + "\n");
  EXPECT_EQ(saved.status, 0) << saved.err;
  // Loading the compact file and saving it gives the pretty file exactly, so both hold the same
  // scene and --pretty writes what save writes.
  EXPECT_EQ(ReadFile(dir / "resaved.json"), pretty);
}

TEST_F(Clean, VerboseShowsTheHostAndAnotherModuleCanBeNamed) {
  // A copy of the built module with its resources is put in the folder and passed with --module.
  const std::string module = dir.InstallModule();
  const CliResult result =
      RunStandin({"clean", studio, "--id", "1057311", "--type", "tag", "-n", "-v", "--module", module}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  // -v lets the host's console messages through to stderr; without it, only the module's messages
  // appear.
  EXPECT_NE(result.err.find("console: Tarnwick Software: Orphanex successfully loaded."), std::string::npos)
      << result.err;
}

} // namespace
} // namespace standin::test
