// `standin census`: what each scene carries, unknown plug-ins first, totals
// over several scenes, the stable json and csv forms, and scenes that fail
// to load among good ones.
#include "cli/cli_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace standin::test {
namespace {

// The rows of the text form below the file's name: "REGISTRY KIND ID COUNT [NAME]".
// NAME is the registry's name, or for an unknown id `nodes: "NAME"`.
std::vector<std::string> TextRows(const std::string& out) {
  // Keeps only the type rows of the text output, each with its runs of blanks folded to one space
  // so that column padding does not matter: "  UNKNOWN  tag   1057311  2" becomes "UNKNOWN tag
  // 1057311 2". The file-name line, the header, the summary lines and the 'none' rows are all
  // dropped.
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, row;
    // The >> reads skip leading blanks as well, so indentation vanishes along with the padding
    // between columns.
    while (words >> word)
      row += (row.empty() ? "" : " ") + word;
    // rfind(prefix, 0) only matches at position 0, so this is a prefix test. The lower-case "known
    // " does not match the tail of "UNKNOWN ", because the match must start the line.
    if (row.rfind("UNKNOWN ", 0) == 0 || row.rfind("known ", 0) == 0)
      rows.push_back(row);
  }
  return rows;
}

// Each test gets a fresh scratch folder with a.json and b.json already written into it.
class Census : public ::testing::Test {
protected:
  // dir must be declared before a and b: members are built in declaration order, and their
  // initializers call dir.Write.
  CliDir dir;
  // Two scenes whose registries disagree about 1012345.
  std::string a = dir.Write("a.json", R"({
    "plugins": [ {"id": 1012345, "type": 6, "name": "Wobble Tag"}, {"id": 5159, "type": 5, "name": "Cube"},
                 {"id": 5703, "type": 2, "name": "Material"} ],
    "objects": [ {"name": "Cube", "type": 5159, "tags": [
        {"name": "Wobble", "type": 1012345}, {"name": "Drift", "type": 1057311},
        {"name": "Drift.1", "type": 1057311} ]} ],
    "materials": [ {"name": "M", "type": 5703, "channels": {"0": {"name": "G", "type": 1060007}}} ],
    "renderSettings": null })");
  // b has no "plugins" list, so its registry knows none of its ids. That makes 1012345 and 5159
  // unknown to b even though a's registry knows them.
  std::string b = dir.Write("b.json", R"({
    "objects": [ {"name": "Cube", "type": 5159, "tags": [ {"name": "Wobble", "type": 1012345} ]} ],
    "renderSettings": {"videoposts": [ {"name": "Bloom", "type": 1036221} ]} })");
};

// With one file, the run exits 0 and writes nothing to stderr. Its output starts with the scene's
// path, and the rows list the unknown ids before the known ones. 1057311 is on two tags, "Drift"
// and "Drift.1", and the row shows "Drift".
TEST_F(Census, UnknownTypesComeFirstWithTheirKindAndCount) {
  const CliResult one = RunStandin({"census", a}, dir);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err, "") << "one file: no progress line";
  EXPECT_EQ(one.out.rfind(a + "\n", 0), 0u) << one.out;
  EXPECT_EQ(TextRows(one.out), (std::vector<std::string>{
                                   "UNKNOWN tag 1057311 2 nodes: \"Drift\"",
                                   "UNKNOWN shader 1060007 1 nodes: \"G\"", "known tag 1012345 1 Wobble Tag",
                                   "known object 5159 1 Cube", "known material 5703 1 Material"}));
  // The summary names only the unknown ids, in the same order as their rows.
  EXPECT_NE(
      one.out.find("missing plug-ins: 1057311 (tag, nodes: \"Drift\"), 1060007 (shader, nodes: \"G\")\n"),
      std::string::npos)
      << one.out;
}

TEST_F(Census, SeveralScenesAddATotalAndABadOneDoesNotStopTheOthers) {
  // The scene is cut off after 13 characters ({ "objects" : space [), which is why the expected
  // parse error points at column 14.
  const std::string bad = dir.Write("bad.json", "{\"objects\": [");
  const CliResult result = RunStandin({"census", b, bad, a}, dir);
  // Status 3 means partly done: one file failed and the others were counted.
  EXPECT_EQ(result.status, 3) << "partly done: not every file loaded, the others were";
  // stderr shows a "[i/n]" progress line for each file, in argument order. The failing file's
  // error sits between its own progress line and the next one.
  EXPECT_EQ(result.err, "census: [1/3] " + b + "\ncensus: [2/3] " + bad +
                            "\nstandin census: cannot read scene " + bad +
                            ": objects: invalid JSON: parse error at line 1, column 14: syntax error "
                            "while parsing value - unexpected end of input; expected '[', '{', or a literal\n"
                            "census: [3/3] " +
                            a + "\n");
  const std::vector<std::string> rows = TextRows(result.out);
  // b's rows, a's rows, then the totals (with a files column): 1012345 is
  // unknown to b's registry, so unknown in total.
  const std::vector<std::string> totals(rows.end() - 6, rows.end());
  EXPECT_EQ(totals,
            (std::vector<std::string>{
                "UNKNOWN tag 1012345 2 2 Wobble Tag", "UNKNOWN tag 1057311 2 1 nodes: \"Drift\"",
                "UNKNOWN shader 1060007 1 1 nodes: \"G\"", "UNKNOWN object 5159 2 2 Cube",
                "UNKNOWN videopost 1036221 1 1 nodes: \"Bloom\"", "known material 5703 1 1 Material"}));
  EXPECT_NE(result.out.find("all 2 files that loaded (of 3)"), std::string::npos) << result.out;
  // The header is matched with its exact spacing, so any change to the column widths breaks this
  // check.
  EXPECT_NE(result.out.find("\n  registry  kind          type id    count  files  name\n"), std::string::npos)
      << "the totals' columns line up under their header:\n"
      << result.out;
  // The totals' summary says in how many loaded files an id is unknown: 1012345 is unknown only in
  // b, so 1 of 2.
  EXPECT_NE(result.out.find("1012345 (tag, in 1 of 2 files, nodes: \"Wobble\")"), std::string::npos)
      << result.out;
}

TEST_F(Census, JsonAndCsvCarryTheSameFacts) {
  // The JSON is well formed but has an unknown key, so this is a load failure rather than a parse
  // error.
  const std::string bad = dir.Write("bad.json", "{\"colour\": 1}");
  const CliResult json = RunStandin({"census", "--format", "json", a, bad, b}, dir);
  EXPECT_EQ(json.status, 3) << "partly done";
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["format"], "standin-census/1");
  // The failed file still gets an entry, in argument order: a, then bad, then b.
  ASSERT_EQ(doc["files"].size(), 3u);
  EXPECT_EQ(doc["files"][0]["file"], a);
  // An unknown id has a null "name" and is named by its node. types[2] is the first known row,
  // after a's two unknown ones.
  EXPECT_EQ(
      doc["files"][0]["types"][0],
      nlohmann::json::parse(
          R"({"kind":"tag","id":1057311,"count":2,"known":false,"name":null,"nodeName":"Drift","beyondReach":0})"));
  EXPECT_EQ(
      doc["files"][0]["types"][2],
      nlohmann::json::parse(
          R"({"kind":"tag","id":1012345,"count":1,"known":true,"name":"Wobble Tag","nodeName":"Wobble","beyondReach":0})"));
  EXPECT_EQ(doc["files"][1], nlohmann::json::parse(R"({"file":")" + bad +
                                                   R"(","loaded":false,"error":"colour: unknown key"})"));
  // The total is "known": false because one file ("unknownIn": 1) does not know it, even though
  // the other does.
  EXPECT_EQ(doc["totals"][0], nlohmann::json::parse(R"({"kind":"tag","id":1012345,"count":2,"files":2,
                                                        "known":false,"unknownIn":1,"name":"Wobble Tag",
                                                        "nodeName":"Wobble","beyondReach":0})"));
  EXPECT_EQ(doc["totals"].size(), 6u);

  // No bad file is given here, so the status is 0.
  const CliResult csv = RunStandin({"census", "--format", "csv", a, b}, dir);
  EXPECT_EQ(csv.status, 0);
  std::istringstream lines(csv.out);
  std::vector<std::string> records;
  // getline splits on \n alone, so each line keeps its \r. The test checks that \r and strips it.
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r') << "CRLF line ends";
    line.pop_back();
    records.push_back(line);
  }
  // The record count is 1 header + a's 5 type rows + b's 3 (1012345, 5159, 1036221) + 6 totals =
  // 15. records[9] is therefore the first total.
  ASSERT_EQ(records.size(), 1u + 5 + 3 + 6);
  EXPECT_EQ(records[0], "record,file,kind,id,count,known,files,name,nodeName");
  // An unknown id leaves the name field empty while nodeName carries the node's name.
  EXPECT_EQ(records[1], "type," + a + ",tag,1057311,2,false,1,,Drift");
  EXPECT_EQ(records[3], "type," + a + ",tag,1012345,1,true,1,Wobble Tag,Wobble");
  EXPECT_EQ(records[9], "total,,tag,1012345,2,false,2,Wobble Tag,Wobble");
}

// A total names an unknown id by the name most scenes carry (then the one on
// the most nodes): one big scene's odd name does not outvote the others.
TEST_F(Census, ATotalIsNamedByWhatMostScenesCall) {
  // Builds a scene with one object carrying n tags of 1057311, all under the same name.
  auto tags = [](const std::string& name, size_t n) {
    std::string list;
    for (size_t i = 0; i < n; ++i)
      list += std::string(i == 0 ? "" : ", ") + R"({"name": ")" + name + R"(", "type": 1057311})";
    return R"({"objects": [{"name": "A", "type": 5159, "tags": [)" + list + "]}]}";
  };
  struct Case {
    const char* rule;
    std::vector<std::pair<std::string, size_t>> scenes; // a scene's one name and its tags
    std::string shown;
  };
  // Case one: "Ivy Grower" is in 2 scenes and "L97440" in 1, so the scene count wins despite
  // L97440's 50 nodes. Case two: each name is in 1 scene, so 3 nodes beat 1. Case three: the scene
  // and node counts tie, so "a" comes before "b".
  const Case cases[] = {
      {"most scenes beat one big scene",
       {{"L97440", 50}, {"Ivy Grower", 1}, {"Ivy Grower", 2}},
       "Ivy Grower"},
      {"then the most nodes", {{"Ivy", 1}, {"Grower", 3}}, "Grower"},
      {"then the first in byte order", {{"b", 2}, {"a", 2}}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<std::string> args = {"census", "--format", "json"};
    for (size_t i = 0; i < c.scenes.size(); ++i)
      args.push_back(
          dir.Write("vote/" + std::to_string(i) + ".json", tags(c.scenes[i].first, c.scenes[i].second)));
    const CliResult result = RunStandin(args, dir);
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json doc = nlohmann::json::parse(result.out);
    EXPECT_EQ(doc["totals"][0]["nodeName"], c.shown);
    // Each file keeps its own name: in the first case, files[0] shows "L97440" while the total
    // shows "Ivy Grower".
    EXPECT_EQ(doc["files"][0]["types"][0]["nodeName"], c.scenes[0].first) << "each scene keeps its own";
    // args[2] is the value after --format. Changing it reruns the same scenes in text form.
    args[2] = "text";
    EXPECT_NE(RunStandin(args, dir).out.find("missing plug-ins: 1057311 (tag, nodes: \"" + c.shown + "\")"),
              std::string::npos);
    // The vote folder is cleared so that each case starts with an empty folder.
    std::filesystem::remove_all(dir / "vote");
  }
}

TEST_F(Census, CsvQuotesWhatNeedsIt) {
  const std::string odd = dir.Write("odd, \"quoted\".json", R"({
    "plugins": [ {"id": 7, "type": 6, "name": "Tag, \"the\" one"} ],
    "objects": [ {"name": "A", "type": 5159, "tags": [ {"name": "T", "type": 7} ]} ] })");
  const CliResult csv = RunStandin({"census", "--format", "csv", odd}, dir);
  EXPECT_EQ(csv.status, 0) << csv.err;
  // Both the comma and the quotes force quoting, and the inner quotes are doubled. The expected
  // path assumes that Write puts the file directly under dir.path().
  const std::string file = "\"" + dir.path() + "/odd, \"\"quoted\"\".json\"";
  EXPECT_NE(csv.out.find("type," + file + ",tag,7,1,true,1,\"Tag, \"\"the\"\" one\",T\r\n"),
            std::string::npos)
      << csv.out;
}

// Materials are a fifth kind: an unknown material type is a missing plug-in
// like any other, listed first, and said plainly to be one that Orphanex
// cannot remove. Type id 0 is no plug-in's: listed as 'none', never among the
// missing ones, and said once. json and csv add the kind and keep their
// fields.
TEST_F(Census, MaterialsAreAFifthKindAndTypeZeroIsNoPlugin) {
  // 1234567 is registered with type 5, the same type as Cube's object entry, so as a material's
  // type it counts as unknown. The tag "Mark" and the object "Thing" carry type 0.
  const std::string scene = dir.Write("paint.json", R"({
    "plugins": [ {"id": 5703, "type": 2, "name": "Material"}, {"id": 5159, "type": 5, "name": "Cube"},
                 {"id": 1234567, "type": 5, "name": "Not a material"} ],
    "objects": [ {"name": "Cube", "type": 5159, "tags": [ {"name": "Drift", "type": 1057311},
                                                          {"name": "Mark", "type": 0} ]},
                 {"name": "Thing", "type": 0} ],
    "materials": [ {"name": "Car Paint", "type": 1234567}, {"name": "Car Paint", "type": 1234567},
                   {"name": "Mat", "type": 5703} ] })");
  const CliResult text = RunStandin({"census", scene}, dir);
  EXPECT_EQ(text.status, 0) << text.err;
  // 1234567's registry entry is an object's, not a material's.
  EXPECT_EQ(TextRows(text.out),
            (std::vector<std::string>{"UNKNOWN tag 1057311 1 nodes: \"Drift\"",
                                      "UNKNOWN material 1234567 2 nodes: \"Car Paint\"",
                                      "known object 5159 1 Cube", "known material 5703 1 Material"}))
      << text.out;
  // TextRows drops rows that start with "none", so these rows are matched with their exact
  // padding.
  EXPECT_NE(text.out.find("  none      tag                 0        1  nodes: \"Mark\"\n"
                          "  none      object              0        1  nodes: \"Thing\"\n"),
            std::string::npos)
      << "type id 0 is listed apart from the missing ones, in the kind order:\n"
      << text.out;
  EXPECT_NE(
      text.out.find("  missing plug-ins: 1057311 (tag, nodes: \"Drift\"), 1234567 (material, nodes: "
                    "\"Car Paint\")\n"
                    "  Orphanex cannot remove materials: the materials of 1234567 stay ('standin clean "
                    "--missing' leaves them)\n"
                    "  type id 0 (1 object, 1 tag) is no plug-in's: 0 means none, so no removal can take "
                    "them\n"),
      std::string::npos)
      << text.out;

  // In the JSON form, the type-0 rows do appear in types: they come after the missing ids and
  // before the known ones, with "known" false.
  const nlohmann::json json =
      nlohmann::json::parse(RunStandin({"census", "--format", "json", scene}, dir).out);
  std::vector<std::string> kinds;
  for (const nlohmann::json& type : json["files"][0]["types"])
    kinds.push_back(type["kind"].get<std::string>() + " " + type["id"].dump() + " " + type["known"].dump());
  EXPECT_EQ(kinds, (std::vector<std::string>{"tag 1057311 false", "material 1234567 false", "tag 0 false",
                                             "object 0 false", "object 5159 true", "material 5703 true"}))
      << "missing first; id 0 among the rest, its 'known' the registry's";
  EXPECT_EQ(json["totals"][1], nlohmann::json::parse(R"({"kind":"material","id":1234567,"count":2,"files":1,
      "known":false,"unknownIn":1,"name":null,"nodeName":"Car Paint","beyondReach":0})"));

  const std::string csv = RunStandin({"census", "--format", "csv", scene}, dir).out;
  EXPECT_NE(csv.find("\r\ntype," + scene + ",material,1234567,2,false,1,,Car Paint\r\n"), std::string::npos)
      << csv;
  // The total for 5703 shows the registry's name "Material" and, in nodeName, the node's name
  // "Mat".
  EXPECT_NE(csv.find("\r\ntotal,,material,5703,1,true,1,Material,Mat\r\n"), std::string::npos) << csv;
}

// Cycles of references and a chain a million levels deep are read and
// counted (no recursion follows the depth or the references).
TEST_F(Census, CyclesAndDeepChainsAreCounted) {
  // L1 (uid A) holds L2 (uid B), whose layer refers back to A, and the reflectance refers to B.
  // The expected shader count of 2 shows that following a reference does not count a node again.
  const std::string cycle = dir.Write("cycle.json", R"({"materials": [ {"name": "M", "type": 5703,
    "channels": {"0": {"name": "L1", "type": 1011123, "uid": "A", "layers": [
      {"kind": 2, "shader": {"name": "L2", "type": 1011123, "uid": "B", "layers": [ {"kind": 2, "ref": "A"} ]}} ]}},
    "reflectance": [ {"ref": "B"} ] } ]})");
  constexpr size_t kDepth = 1000000;
  const std::string chain = dir.Write("chain.json", DeepChainScene(kDepth));
  const CliResult result = RunStandin({"census", cycle, chain}, dir);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> rows = TextRows(result.out);
  // The rows are cycle.json's two, then chain.json's two, then four totals, each found in 1 file.
  EXPECT_EQ(rows,
            (std::vector<std::string>{
                "UNKNOWN shader 1011123 2 nodes: \"L1\"", "UNKNOWN material 5703 1 nodes: \"M\"",
                "UNKNOWN tag 1057311 1 nodes: \"T\"", "UNKNOWN object 5140 1000001 nodes: \"N\"",
                "UNKNOWN tag 1057311 1 1 nodes: \"T\"", "UNKNOWN shader 1011123 2 1 nodes: \"L1\"",
                "UNKNOWN object 5140 1000001 1 nodes: \"N\"", "UNKNOWN material 5703 1 1 nodes: \"M\""}));
}

} // namespace
} // namespace standin::test
