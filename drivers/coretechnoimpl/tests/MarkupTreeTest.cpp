// The markup tree readers: lookups, head symbols and replacement values
// over an in-memory tree (the stand-in kit reads no markup trees, so a tree
// held here stands in for the kit's), and the implementation's answers
// through the stand-in for objects that are no markup.

#include "ImplementationFixture.h"

#include "qzMarkupTree.h"

#include <map>

namespace qzcttest {
namespace {

using qzCt::qzMarkupTree;
using u64 = std::uint64_t;

/// Test only: a tree of named branches and typed leaves.
class TreeNodes final : public qzMarkupTree::Nodes {
public:
  struct Node {
    std::string name, type;
    bool branch = false;
    std::vector<u64> children;
    int integer = 0;
    double real = 0;
    std::string text;
    bool readable = true;
  };
  u64 branch(const std::string& name, std::vector<u64> children, const std::string& type = "NODE") {
    Node node;
    node.name = name;
    node.type = type;
    node.branch = true;
    node.children = std::move(children);
    return add(node);
  }
  static Node leafNode(const std::string& name, const char* type) {
    Node node;
    node.name = name;
    node.type = type;
    return node;
  }
  u64 integer(const std::string& name, int value) {
    Node node = leafNode(name, "LEAFINTEGER");
    node.integer = value;
    return add(node);
  }
  u64 real(const std::string& name, double value) {
    Node node = leafNode(name, "LEAFDOUBLE");
    node.real = value;
    return add(node);
  }
  u64 text(const std::string& name, const std::string& value) {
    Node node = leafNode(name, "LEAFSTRING");
    node.text = value;
    return add(node);
  }
  u64 add(const Node& node) {
    nodes[++last] = node;
    return last;
  }

  bool isBranch(u64 id) override { return nodes.count(id) && nodes[id].branch; }
  bool isLeaf(u64 id) override { return nodes.count(id) && !nodes[id].branch; }
  bool fieldName(u64 id, std::string& name) override {
    if (!nodes.count(id)) return false;
    name = nodes[id].name;
    return true;
  }
  bool isOfType(u64 id, const char* type) override { return nodes.count(id) && nodes[id].type == type; }
  int childCount(u64 id) override { return isBranch(id) ? int(nodes[id].children.size()) : 0; }
  u64 child(u64 id, int i) override { return isBranch(id) ? nodes[id].children.at(std::size_t(i)) : 0; }
  bool integer(u64 id, int& value) override {
    if (!isLeaf(id) || !nodes[id].readable) return false;
    value = nodes[id].integer;
    return true;
  }
  bool real(u64 id, double& value) override {
    if (!isLeaf(id) || !nodes[id].readable) return false;
    value = nodes[id].real;
    return true;
  }
  bool text(u64 id, std::string& value) override {
    if (!isLeaf(id) || !nodes[id].readable) return false;
    value = nodes[id].text;
    return true;
  }

  std::map<u64, Node> nodes;
  u64 last = 0;
};

TEST(MarkupTree, HeadSymbols) {
  struct Case {
    int type, modifier; // -1: leaf left out
    std::int64_t symbol;
  } cases[] = {{1, -1, 18}, {7, -1, 0}, {0, 1, 16}, {0, 2, 17}, {0, 9, 15}, {2, 1, 24}, {3, 2, 23},
               {4, 1, 14},  {6, 0, 30}, {10, 2, 2}, {11, 0, 1}, {12, 1, 31}, {-1, 1, 0}};
  for (const Case& c : cases) {
    TreeNodes tree;
    std::vector<u64> head;
    if (c.type != -1) head.push_back(tree.integer("ShapeType", c.type));
    if (c.modifier != -1) head.push_back(tree.integer("ShapeModifier", c.modifier));
    const u64 leader = tree.branch("L", {tree.branch("HeadSymbol", head)}, "MARKUP_LEADER");
    std::int64_t symbol = -5;
    EXPECT_TRUE(qzMarkupTree(tree).leaderHeadSymbol(leader, symbol));
    EXPECT_EQ(symbol, c.symbol) << c.type << " " << c.modifier;
  }
  TreeNodes tree;
  std::int64_t symbol = -5;
  EXPECT_TRUE(qzMarkupTree(tree).leaderHeadSymbol(tree.branch("L", {}, "MARKUP_LEADER"), symbol));
  EXPECT_EQ(symbol, 0);
  symbol = -5;
  EXPECT_FALSE(qzMarkupTree(tree).leaderHeadSymbol(tree.branch("D", {}, "MARKUP_DIMENSION"), symbol));
  EXPECT_EQ(symbol, 0);
}

TEST(MarkupTree, DimensionReplacementValues) {
  // The main value sits in a later "DimensionProperties" branch, several
  // levels down; the first one of that name has no "MainValue".
  auto dimension = [](TreeNodes& tree, std::vector<u64> mainValue) {
    const u64 empty = tree.branch("DimensionProperties", {tree.branch("Other", {})});
    const u64 properties = tree.branch("DimensionProperties", {tree.branch("MainValue", std::move(mainValue))});
    return tree.branch("D", {tree.branch("A", {empty}), tree.branch("B", {tree.branch("C", {properties})})},
                       "MARKUP_DIMENSION");
  };
  auto fakeText = [](TreeNodes& tree, const std::string& text) {
    return tree.branch("FakeValueString", {tree.branch("String", {tree.text("Text", text)})});
  };
  {
    TreeNodes tree;
    std::string value;
    EXPECT_TRUE(qzMarkupTree(tree).dimensionFakeValue(
        dimension(tree, {tree.integer("FakeOption", 1), tree.real("FakeValue", 2.5)}), value));
    EXPECT_EQ(value, "2.500000");
  }
  const std::pair<std::string, std::string> texts[] = {{"a<b<c>d>e", "ae"}, {"a<b", "a"}, {"x>y", "x>y"}};
  for (const auto& [in, out] : texts) {
    TreeNodes tree;
    std::string value;
    EXPECT_TRUE(qzMarkupTree(tree).dimensionFakeValue(dimension(tree, {tree.integer("FakeOption", 2), fakeText(tree, in)}),
                                                      value));
    EXPECT_EQ(value, out) << in;
  }
  TreeNodes tree;
  std::string value;
  qzMarkupTree reader(tree);
  EXPECT_FALSE(reader.dimensionFakeValue(dimension(tree, {tree.integer("FakeOption", 0)}), value));
  EXPECT_FALSE(reader.dimensionFakeValue(dimension(tree, {tree.real("FakeValue", 1)}), value));
  EXPECT_FALSE(reader.dimensionFakeValue(dimension(tree, {tree.integer("FakeOption", 1)}), value));
  EXPECT_FALSE(reader.dimensionFakeValue(tree.branch("L", {}, "MARKUP_LEADER"), value));
  // Option 2 without a text answers the empty text.
  EXPECT_TRUE(reader.dimensionFakeValue(dimension(tree, {tree.integer("FakeOption", 2)}), value));
  EXPECT_EQ(value, "");
}

TEST(MarkupTree, SearchesStopAtTheDepthCap) {
  TreeNodes tree;
  const u64 target = tree.branch("DimensionProperties", {tree.branch("MainValue", {})});
  u64 top = target;
  for (int i = 0; i < qzMarkupTree::kMaxDepth + 10; ++i) top = tree.branch("N", {top});
  EXPECT_EQ(qzMarkupTree(tree).searchPair(top, "DimensionProperties", "MainValue"), 0u);
  // A node listed under itself ends at the cap as well.
  const u64 loop = tree.branch("N", {});
  tree.nodes[loop].children.push_back(loop);
  EXPECT_EQ(qzMarkupTree(tree).searchPair(loop, "DimensionProperties", "MainValue"), 0u);
  u64 near = target;
  for (int i = 0; i < 10; ++i) near = tree.branch("N", {near});
  EXPECT_NE(qzMarkupTree(tree).searchPair(near, "DimensionProperties", "MainValue"), 0u);
  // A node listed twice under itself, and a chain of nodes each listing the
  // next twice: a search of every path would not end; the node budget ends
  // it (a budget per call: the next search still finds what it looks for).
  tree.nodes[loop].children.push_back(loop);
  u64 shared = tree.branch("N", {});
  for (int i = 0; i < 60; ++i) shared = tree.branch("N", {shared, shared});
  for (u64 start : {loop, shared}) {
    const u64 dimension = tree.branch("D", {start, tree.branch("DimensionProperties", {tree.branch("MainValue", {})})},
                                      "MARKUP_DIMENSION");
    std::string value;
    EXPECT_FALSE(qzMarkupTree(tree).dimensionFakeValue(dimension, value));
  }
  EXPECT_NE(qzMarkupTree(tree).searchPair(near, "DimensionProperties", "MainValue"), 0u);
}

class MarkupReadersStandIn : public ImplementationFixture {};

TEST_F(MarkupReadersStandIn, ObjectsOfAStepFileAreNoMarkup) {
  const std::uint64_t root = load(mRootStep);
  ASSERT_NE(root, 0u);
  std::int64_t symbol = -1;
  EXPECT_FALSE(mKit->askLeaderHeadSymbol(root, symbol));
  EXPECT_EQ(symbol, 0);
  EXPECT_EQ(mKit->askDimensionFakeValue(root), nullptr);
  EXPECT_EQ(mKit->askDimensionFakeValue(987654321), nullptr);
  EXPECT_TRUE(drain(mKit->askComponentViews(root)).empty());
}

} // namespace
} // namespace qzcttest
