// clean's lines for a node, built without the json library: the report's
// entry must be the same bytes as the json library writes for it, whatever
// the names hold, and the text line names an object's path once.
#include "clean/nodes.h"

#include <gtest/gtest.h>

namespace standin::test {
namespace {

using namespace standin::clean;

// Builds a tag of plug-in 1057311 on object 7 whose object path is `object`, with `within` left at
// 0 unless a case passes one. The cases below pass 1 or 2 for a tag that went along inside its
// object.
StepNode Tag(std::vector<std::string> object, std::string name, int within = 0) {
  StepNode node;
  node.kind = "tag";
  node.type = 1057311;
  node.name = std::move(name);
  node.objectPath = std::move(object);
  node.within = within;
  node.object = 7;
  return node;
}

// Each case sets the line built by hand (NodeJsonLine) against the json library's document for the
// same node (NodeJson) compacted. Any difference in escaping, key order or spacing fails the case
// under its rule's name.
TEST(CleanLines, TheReportEntryIsWhatTheJsonLibraryWrites) {
  StepNode object;
  object.kind = "object";
  object.type = 1049012;
  object.name = "Scatter";
  object.objectPath = {"Set", "Scatter"};
  object.pathCut = true;
  StepNode moved = object;
  moved.change = StepChange::MovedUp;
  moved.toPath = {"Rock"};
  moved.toCut = true;
  StepNode shader;
  shader.kind = "shader";
  shader.type = -5;
  shader.name = "Grime";
  // One hop of each kind, each with its own index and name, so a hop written with the wrong kind
  // or index shows in the bytes.
  shader.shaderPath = {{ShaderHop::Where::Channel, 0, "Mix"},
                       {ShaderHop::Where::Reflectance, 2, "Coat"},
                       {ShaderHop::Where::Layer, 1, "Grime"}};
  // The copy is taken before the material is set and then given an empty one, so it differs from
  // `shader` only there.
  StepNode loose = shader; // no material holds the chain
  loose.material = "";
  shader.material = "Concrete";
  StepNode videopost;
  videopost.kind = "videopost";
  videopost.type = 1036221;
  videopost.name = "Lens Bloom";
  struct Case {
    const char* rule;
    StepNode node;
  };
  // The last cases put quotes, backslashes, control bytes, DEL, bytes that are not UTF-8,
  // invisible code points and names thousands of bytes long into the names, since the hand-built
  // writer must escape them as the library does.
  const Case cases[] = {
      {"a tag with its object's path", Tag({"Set", "Vase"}, "Drift")},
      {"a tag that went along inside an object", Tag({"A"}, "Phong", 2)},
      {"a tag of no object", Tag({}, "Alone")},
      {"an object with a cut path", object},
      {"an object that moved up, both paths cut", moved},
      {"a shader in a material, through every kind of hop", shader},
      {"a shader no material holds", loose},
      {"a videopost", videopost},
      {"quotes and backslashes are escaped", Tag({"a\"b", "c\\d"}, "e/f #g")},
      {"control characters and DEL", Tag({"a\nb\x01"}, "c\x7f")},
      {"bytes that are not UTF-8 are replaced", Tag({"\xff\xfe"}, "a\xc3")},
      {"UTF-8 and invisible characters", Tag({"K\xc3\xb6rper"}, "a\xe2\x80\x8b"
                                                                "b\xe2\x80\xae")},
      {"a long name", Tag({std::string(5000, 'n')}, std::string(3000, 't'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(NodeJsonLine(c.node), Compact(NodeJson(c.node))) << "the same bytes as the report always had";
  }
}

// `objectShown` says whether the line above already named this tag's object path. Given it, a tag
// line drops the path and is indented two more spaces, for example "    Set/Vase #Drift" becomes "
// #Drift.1".
TEST(CleanLines, AnObjectsPathIsNamedOnceForItsTags) {
  struct Case {
    const char* rule;
    StepNode node;
    bool objectShown;
    std::string line;
  };
  const Case cases[] = {
      {"the first tag of an object names its path", Tag({"Set", "Vase"}, "Drift"), false,
       "    Set/Vase #Drift\n"},
      {"the next tags of it only their name, below it", Tag({"Set", "Vase"}, "Drift.1"), true,
       "      #Drift.1\n"},
      {"a tag's name is escaped as a name", Tag({"Set"}, "#a/b"), true, "      #\\#a\\/b\n"},
      {"a tag that went along inside its object, named on the line above", Tag({"A"}, "Phong", 1), true,
       "      + tag #Phong [1057311]\n"},
      {"and with its path when the line above named another", Tag({"A"}, "Phong", 1), false,
       "      + tag A #Phong [1057311]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(NodeLine(c.node, c.objectShown), c.line);
  }
  // An object node with `objectShown` true still prints its path, since the flag only shortens tag
  // lines.
  StepNode object = Tag({"Set", "Vase"}, "Vase");
  object.kind = "object";
  EXPECT_EQ(NodeLine(object, true), "    Set/Vase\n") << "only a tag leaves its path out";
}

} // namespace
} // namespace standin::test
