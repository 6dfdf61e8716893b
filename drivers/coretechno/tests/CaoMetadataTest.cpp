// Attributes into semantic metadata, and branch trees into variant maps,
// over the scripted kit.

#include "CaoDriverFixture.h"

#include <qzCoreTechno/HBranchSaxParserToVariant.h>

#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSystem/qzVariantListImpl.h>

namespace qzcttest {
namespace {

using qz::qzVariant;

Field text(const std::string& value) { return Field{2, 0, 0, value}; }
Field integer(long long value) { return Field{0, value, 0, ""}; }

class CaoMetadataTest : public CaoDriverTest {
protected:
  void SetUp() override {
    CaoDriverTest::SetUp();
    kit->attributeTypes[7] = {"NamedText", {{"key", 2}, {"value", 2}}};
    kit->attributeTypes[6] = {"NamedInteger", {{"key", 2}, {"value", 0}}};
    kit->attributeTypes[5] = {"ThreeFields", {{"key", 2}, {"value", 2}, {"more", 2}}};
    kit->attributeTypes[2] = {"Record", {{"Revision", 0}, {"Label", 2}, {"Opaque", 4}}};
    kit->attributeTypes[10] = {"FileName", {{"name", 2}}};
    kit->attributeTypes[4] = {"Layer", {{"layer", 0}}};
  }
  /// Loads a part whose body carries the attributes and answers the body
  /// node's semantic map.
  qz::qzVariant::qzVariantMapImpl bodyAttributes(const std::map<int, std::vector<std::vector<Field>>>& attributes,
                                                 bool withFileName = true) {
    kit->objects.clear();
    const u64 body = kit->body({kit->fan(3)});
    kit->at(body).attributes = attributes;
    kit->mainObject = kit->component(kPart, "P", {body});
    qz::qzVariant::qzVariantMapImpl options;
    options[qz::qzMeshManager::sOptionLoadMetadata] = true;
    options[qz::qzMeshManager::sOptionAddOriginalFileNameInMetadata] = withFileName;
    EXPECT_TRUE(load(options));
    auto* bodyNode = static_cast<qz::qzNode*>(topNode()->getChild(0));
    const auto* semantic = static_cast<const qz::qzSemanticMetaData*>(bodyNode->getMetadata(3).get());
    return semantic ? semantic->get() : qz::qzVariant::qzVariantMapImpl();
  }
};

TEST_F(CaoMetadataTest, AttributeShapes) {
  const auto map = bodyAttributes({
      {7, {{text("Mass"), text("1 kg")}, {text("Mass"), text("2 kg")}, {text("Colour"), text("red")}}},
      {6, {{text("Count"), integer(3)}}},
      {5, {{text("Never"), text("read"), text("x")}}},
      {2, {{integer(4), text("A"), text("opaque")}}},
      {4, {{integer(1)}, {integer(2)}}},
      {10, {{text("part.stp")}}},
  });
  ASSERT_EQ(map.find("Mass")->second.getType(), qzVariant::STRINGLIST);
  EXPECT_EQ(map.find("Mass")->second.getStringList(), (std::vector<std::string>{"1 kg", "2 kg"}));
  EXPECT_EQ(map.find("Colour")->second, qzVariant("red"));
  EXPECT_EQ(map.find("Count")->second, qzVariant(3));
  EXPECT_FALSE(map.contains("Never")) << "a named value of three fields adds nothing";
  EXPECT_EQ(map.find("Revision")->second, qzVariant(4));
  EXPECT_EQ(map.find("Label")->second, qzVariant("A"));
  EXPECT_FALSE(map.contains("Opaque"));
  ASSERT_EQ(map.find("Layer")->second.getType(), qzVariant::LIST);
  EXPECT_EQ(map.find("Layer")->second.getList().size(), 2u);
  EXPECT_EQ(map.find("FileName")->second, qzVariant("part.stp"));

  EXPECT_FALSE(bodyAttributes({{10, {{text("part.stp")}}}}, false).contains("FileName"));
}

TEST_F(CaoMetadataTest, NothingWithoutTheMetadataOption) {
  const u64 body = kit->body({kit->fan(3)});
  kit->at(body).attributes = {{7, {{text("Mass"), text("1 kg")}}}};
  kit->mainObject = kit->component(kPart, "P", {body});
  ASSERT_TRUE(load());
  EXPECT_EQ(topNode()->getChild(0)->getMetadataQuantity(), 0u);
}

class BranchTest : public CaoDriverTest {
protected:
  u64 leaf(const std::string& name, const std::string& type, void (*fill)(KitObject&) = nullptr) {
    KitObject object;
    object.leaf = true;
    object.name = name;
    object.nodeTypeName = type;
    if (fill) fill(object);
    return kit->add(object);
  }
  u64 node(const std::string& name, std::vector<u64> children) {
    KitObject object;
    object.branch = true;
    object.name = name;
    object.nodeTypeName = "NODE";
    object.children = std::move(children);
    return kit->add(object);
  }
  qz::qzVariant::qzVariantMapImpl walk(const std::vector<u64>& nodes) {
    qz::HBranchSaxParserToVariant parser(kit);
    EXPECT_TRUE(parser.onBranchStart("Note", {}, "TEXT", 1));
    for (u64 id : nodes) EXPECT_TRUE(parser.parseNode(id));
    parser.onBranchEnd(1);
    return parser.getMap();
  }
};

TEST_F(BranchTest, LeavesByType) {
  const auto map = walk({
      leaf("I", "LEAFINTEGER", [](KitObject& o) { o.leafInteger = 5; }),
      leaf("C", "LEAFCHAR", [](KitObject& o) { o.leafChar = 65; }),
      leaf("D", "LEAFDOUBLE", [](KitObject& o) { o.leafDouble = 2.5; }),
      leaf("S", "LEAFSTRING", [](KitObject& o) { o.leafText = "text"; }),
      leaf("B", "LEAFBOOL", [](KitObject& o) { o.leafBool = true; }),
      leaf("G", "GEOMETRY", [](KitObject& o) { o.leafGeometry = 77; }),
      leaf("M", "LEAFMATRIX", [](KitObject& o) { o.leafMatrix[12] = 3; }),
      leaf("U", "LEAFUNKNOWN"),
  });
  EXPECT_EQ(map.find("I")->second, qzVariant(5.0));
  EXPECT_EQ(map.find("C")->second, qzVariant(65.0));
  EXPECT_EQ(map.find("D")->second, qzVariant(2.5));
  EXPECT_EQ(map.find("S")->second, qzVariant("text"));
  EXPECT_EQ(map.find("B")->second, qzVariant(true));
  EXPECT_EQ(map.find("G")->second, qzVariant(77));
  ASSERT_EQ(map.find("M")->second.getType(), qzVariant::MAT4D);
  EXPECT_EQ(map.find("M")->second.getMat4d()[12], 3);
  EXPECT_FALSE(map.contains("U"));
  EXPECT_EQ(map.find("_Name")->second, qzVariant("Note"));
  EXPECT_EQ(map.find("_Type")->second, qzVariant("TEXT"));
  EXPECT_EQ(map.find("_Metadata")->second.getType(), qzVariant::MAP);
}

TEST_F(BranchTest, RepeatedNodesBecomeAList) {
  const auto one = walk({node("item", {leaf("X", "LEAFDOUBLE")})});
  ASSERT_EQ(one.find("item")->second.getType(), qzVariant::MAP);
  EXPECT_TRUE(one.find("item")->second.getMap().contains("X"));

  const auto two = walk({node("item", {leaf("X", "LEAFDOUBLE")}), node("item", {leaf("Y", "LEAFDOUBLE")})});
  const qzVariant& items = two.find("item")->second;
  ASSERT_EQ(items.getType(), qzVariant::LIST);
  ASSERT_EQ(items.getList().size(), 2u);
  EXPECT_TRUE(items.getList()[0].getMap().contains("X"));
  EXPECT_TRUE(items.getList()[1].getMap().contains("Y"));
}

TEST_F(BranchTest, DeepTreesAreCut) {
  u64 inner = leaf("X", "LEAFDOUBLE");
  for (int i = 0; i < 100000; ++i) inner = node("n", {inner});
  const auto map = walk({inner});
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "nested deeper than"));
  int depth = 0;
  for (const qz::qzVariant::qzVariantMapImpl* level = &map; level->contains("n"); ++depth)
    level = &level->find("n")->second.getMap();
  EXPECT_EQ(depth, qz::HBranchSaxParser::kMaxDepth);
}

TEST_F(BranchTest, NodesSharedThroughSeveralSlotsEndTheWalk) {
  // A node listed twice by its parent, at every level: a few dozen nodes
  // that a walk of the tree's paths would visit 2^60 times. The same with a
  // node that lists itself twice.
  u64 shared = leaf("X", "LEAFDOUBLE");
  for (int i = 0; i < 60; ++i) shared = node("n", {shared, shared});
  const u64 loop = node("loop", {});
  kit->at(loop).children = {loop, loop};
  for (u64 top : {shared, loop}) {
    SCOPED_TRACE(top);
    log.clear();
    qz::HBranchSaxParserToVariant parser(kit);
    EXPECT_TRUE(parser.parseNode(top));
    EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "more than"));
    EXPECT_FALSE(parser.getMap().empty());
  }

  // The top-level nodes of one branch share one budget: the same shared
  // node listed four times does not walk four times as many nodes.
  struct CountingParser : qz::HBranchSaxParserToVariant {
    using HBranchSaxParserToVariant::HBranchSaxParserToVariant;
    bool onNodeStart(const char* name, const char* typeName, std::uint64_t nodeId) override {
      ++events;
      return HBranchSaxParserToVariant::onNodeStart(name, typeName, nodeId);
    }
    bool onRealLeaf(const char* name, double value) override {
      ++events;
      return HBranchSaxParserToVariant::onRealLeaf(name, value);
    }
    int events = 0;
  } parser(kit);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(parser.parseNode(shared));
  EXPECT_LE(parser.events, qz::HBranchSaxParser::kMaxNodes);
  EXPECT_GT(parser.events, qz::HBranchSaxParser::kMaxNodes / 2);
}

} // namespace
} // namespace qzcttest
