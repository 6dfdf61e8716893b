// The hierarchy viewer without a manager: its graph is built from branches
// made here, laid out, styled for selections set on the graph and exported
// to real files read back by Qt's XML reader. Clicks need the manager: they
// are tested with it (IdCardManagerTest).
#include "ModalAnswers.h"

#include <LumerisPlugin/IdCardHierarchyGraph.h>
#include <LumerisPlugin/IdCardHierarchyGraphicItem.h>
#include <LumerisPlugin/IdCardHierarchyGraphicLeafItem.h>
#include <LumerisPlugin/IdCardHierarchyGraphicNodeItem.h>
#include <LumerisPlugin/IdCardHierarchyGraphicRootItem.h>
#include <LumerisPlugin/IdCardHierarchyViewer.h>

#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using kv::client::IdCardHierarchyGraphicChildItem;
using kv::client::IdCardHierarchyGraphicItem;
using kv::client::IdCardHierarchyViewer;
using kv::client::tIdCard;
using kv::client::tIdCardBranch;
using kv::client::tIdCardHierarchyGraph;
using kv::client::tIdCardHierarchyNode;
using tClasses = std::vector<std::uint32_t>;

kv::tPartInstanceClassId Class(std::uint32_t id) { return kv::tPartInstanceClassId(id, kv::BuildSource); }

// One card per class, named after it ("C<id>", or the letter for ids that
// are letters), each its own instance, the last one a leaf instance.
tIdCardBranch Branch(const tClasses& classes, std::uint32_t branch) {
  tIdCardBranch cards(classes.size());
  for (std::size_t k = 0; k < classes.size(); ++k) {
    tIdCard& card = cards[k];
    const std::uint32_t id = classes[k];
    card.mName = id >= 'A' && id <= 'Z' ? QString(QChar(id)) : QStringLiteral("C%1").arg(id);
    card.mPartInstanceClassId = Class(id);
    card.mPartInstanceId = kv::tPartInstanceId(1000 * (branch + 1) + static_cast<std::uint32_t>(k), kv::BuildSource);
    card.mLevel = static_cast<int>(k);
  }
  if (!cards.empty()) cards.back().mIsLeafInstance = true;
  return cards;
}

// "RAL" is the branch of classes 'R', 'A', 'L'.
std::vector<tIdCardBranch> Branches(const std::vector<std::string>& paths) {
  std::vector<tIdCardBranch> branches;
  for (const std::string& path : paths)
    branches.push_back(Branch(tClasses(path.begin(), path.end()), static_cast<std::uint32_t>(branches.size())));
  return branches;
}

class IdCardHierarchyViewerTest : public ::testing::Test {
protected:
  const tIdCardHierarchyGraph& graph() const { return mViewer.getGraph(); }
  const IdCardHierarchyGraphicItem* item(std::uint32_t classId) const {
    const tIdCardHierarchyNode* node = graph().findNode(Class(classId));
    return node ? node->mItem : nullptr;
  }
  std::size_t placedCount() const {
    std::size_t count = 0;
    for (const auto& entry : graph().getNodes()) count += entry.second->mItem ? 1 : 0;
    return count;
  }
  // Every placed item lies on its level's row, strictly inside the width,
  // and takes a slot of its own.
  void expectInsideTheWidth() const {
    const double width = static_cast<double>(graph().getMaxSlots()) * tIdCardHierarchyGraph::kCellWidth;
    std::set<std::pair<double, double>> taken;
    for (const auto& entry : graph().getNodes()) {
      const tIdCardHierarchyNode& node = *entry.second;
      if (!node.mItem) continue;
      const QPointF at = node.mItem->pos();
      EXPECT_GT(at.x(), 0.0) << node.mClassId.value();
      EXPECT_LT(at.x(), width) << node.mClassId.value();
      EXPECT_EQ(at.y(), static_cast<double>(node.mLevel) * tIdCardHierarchyGraph::kCellHeight)
          << node.mClassId.value();
      EXPECT_TRUE(taken.emplace(at.x(), at.y()).second) << "two items at " << at.x() << ", " << at.y();
    }
  }

  IdCardHierarchyViewer mViewer{nullptr, nullptr};
};

TEST_F(IdCardHierarchyViewerTest, BranchesAreLaidOutInRowsOfSlots) {
  struct Case {
    const char* name;
    std::vector<std::string> branches;
    std::map<char, QPointF> at;
    int passes;
  };
  const Case cases[] = {
      // L waits for B once, so a second pass runs.
      {"diamond", {"RAL", "RBL"}, {{'R', {64, 0}}, {'A', {32, 64}}, {'B', {96, 64}}, {'L', {64, 128}}}, 2},
      // The link R-L takes the second slot of level 1.
      {"crossing link", {"RXL", "RL"}, {{'R', {64, 0}}, {'X', {32, 64}}, {'L', {64, 128}}}, 1},
      {"one branch", {"RAL"}, {{'R', {32, 0}}, {'A', {32, 64}}, {'L', {32, 128}}}, 1},
      // C lies at depth 2 and 3: L is on level 5 of branches of 5 cards.
      {"levels past the depth",
       {"RCDEL", "RACEL"},
       {{'R', {64, 0}}, {'A', {32, 64}}, {'C', {64, 128}}, {'D', {32, 192}}, {'E', {64, 256}}, {'L', {64, 320}}},
       1},
      // B is reached from A and from R; its link to L takes one slot of
      // level 3, once, so that C lies in the second one.
      {"crossing counted once",
       {"RBCL", "RABL", "QCL"},
       {{'R', {48, 0}}, {'Q', {144, 0}}, {'A', {32, 64}}, {'B', {48, 128}}, {'C', {144, 192}}, {'L', {96, 256}}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mViewer.setBranches(Branches(c.branches));
    ASSERT_EQ(placedCount(), c.at.size());
    for (const auto& [name, at] : c.at) {
      ASSERT_NE(item(static_cast<std::uint32_t>(name)), nullptr) << name;
      EXPECT_EQ(item(static_cast<std::uint32_t>(name))->pos(), at) << name;
    }
    EXPECT_EQ(graph().getPlacementPasses(), c.passes);
    EXPECT_EQ(graph().getLastNode(), graph().findNode(Class('L')));
    expectInsideTheWidth();
  }
  // Class ids that differ in their source bits alone are one node.
  std::vector<tIdCardBranch> sources = Branches({"RAL", "RAL"});
  sources[1][1].mPartInstanceClassId = kv::tPartInstanceClassId('A', static_cast<kv::SourceName>(2));
  mViewer.setBranches(sources);
  EXPECT_EQ(graph().getNodes().size(), 3u);
  EXPECT_EQ(graph().findNode(Class('A'))->mBranches, (std::set<std::uint32_t>{0, 1}));
  mViewer.setBranches(Branches(cases[3].branches));
  EXPECT_EQ(graph().getDepth(), 5u);
  EXPECT_EQ(graph().getLevelCount(), 6u);
  EXPECT_EQ(graph().getLevelSlots(), (std::vector<std::uint64_t>{1, 2, 1, 2, 1, 1}));
  EXPECT_TRUE(mViewer.getExportButton()->isVisibleTo(&mViewer)) << "a graph to export";
}

TEST_F(IdCardHierarchyViewerTest, ItemsAreRootsNodesAndLeavesWithCurvedLinks) {
  mViewer.setBranches(Branches({"RAL", "RBL"}));
  EXPECT_EQ(item('R')->type(), IdCardHierarchyGraphicItem::RootType);
  EXPECT_EQ(item('A')->type(), IdCardHierarchyGraphicItem::NodeType);
  EXPECT_EQ(item('L')->type(), IdCardHierarchyGraphicItem::LeafType);
  // L's links start at the top of its cell and end on A's and B's output
  // points, one level up and half a cell aside.
  const auto* leaf = static_cast<const IdCardHierarchyGraphicChildItem*>(item('L'));
  ASSERT_EQ(leaf->getLinks().size(), 2u);
  EXPECT_EQ(leaf->getLinks()[0].first, item('A'));
  const QPainterPath link = leaf->getLinks()[0].second->path();
  EXPECT_EQ(link.elementAt(0), QPointF(32, 16));
  EXPECT_EQ(link.currentPosition(), QPointF(0, 0.725 * 64 - 64));

  struct Case {
    const char* name;
    std::vector<std::string> branches;
    char child;
    int elements;
    QPointF end;
  };
  // A line is two elements, each quadratic curve three more.
  const Case links[] = {
      {"straight above", {"RAL"}, 'A', 2, {32, 0.725 * 64 - 64}},
      {"one level up", {"RAL", "RBL"}, 'L', 7, {64, 0.725 * 64 - 64}},
      // B sorts before A and takes the left slot: L's link to it spans two levels.
      {"two levels up", {"RAXL", "RBL"}, 'L', 8, {0, 0.725 * 64 - 128}},
  };
  for (const Case& c : links) {
    SCOPED_TRACE(c.name);
    mViewer.setBranches(Branches(c.branches));
    const auto* child = static_cast<const IdCardHierarchyGraphicChildItem*>(item(static_cast<std::uint32_t>(c.child)));
    const QPainterPath path = child->getLinks().back().second->path();
    EXPECT_EQ(path.elementCount(), c.elements);
    EXPECT_EQ(path.currentPosition(), c.end);
    if (c.elements == 8) {
      EXPECT_EQ(QPointF(path.elementAt(6)), QPointF(0, -0.275 * 64)) << "the curve ends 0.275 H above";
    }
  }
}

// Branches that end on different classes, and input that no product
// structure gives: a class that starts a branch and lies below the start of
// another (B), a cycle of classes (A and B); what waits for them stays
// unplaced and the passes end.
TEST_F(IdCardHierarchyViewerTest, UnplaceableInputLeavesNodesOutAndEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> branches;
    bool built;
    std::string placed;
  };
  const Case cases[] = {
      {"different ends", {"RAL", "RBM"}, false, ""},
      {"empty branch", {"RAL", ""}, false, ""},
      {"top among the parents", {"RABL", "BL"}, true, "RA"},
      {"cycle", {"RABL", "RBAL"}, true, "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<tIdCardBranch> branches = Branches(c.branches);
    EXPECT_EQ(mViewer.editGraph().build(branches), c.built);
    mViewer.setBranches(branches);
    std::string placed;
    for (const auto& entry : graph().getNodes())
      if (entry.second->mItem) placed += static_cast<char>(entry.second->mClassId.value());
    std::string expected = c.placed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(placed, expected);
    EXPECT_LE(graph().getPlacementPasses(), 2);
    expectInsideTheWidth();
    EXPECT_EQ(mViewer.getExportButton()->isVisibleTo(&mViewer), !c.placed.empty());
  }
}

// Branches through 40 alternating diamonds: a walk that visits a node once
// per path would take 2^40 visits.
TEST_F(IdCardHierarchyViewerTest, DeeplyMergedBranchesAreWalkedOnce) {
  constexpr std::uint32_t kDiamonds = 40;
  tClasses upper{1};
  tClasses lower{1};
  for (std::uint32_t i = 0; i < kDiamonds; ++i) {
    upper.insert(upper.end(), {100 + i, 300 + i});
    lower.insert(lower.end(), {200 + i, 300 + i});
  }
  mViewer.setBranches({Branch(upper, 0), Branch(lower, 1)});
  EXPECT_EQ(placedCount(), 3 * kDiamonds + 1);
  EXPECT_EQ(graph().getPlacementPasses(), 2);
  EXPECT_EQ(item(1)->pos(), QPointF(64, 0));
  for (std::uint32_t i = 0; i < kDiamonds; ++i) {
    EXPECT_EQ(item(100 + i)->pos(), QPointF(32, 128 * i + 64)) << i;
    EXPECT_EQ(item(200 + i)->pos(), QPointF(96, 128 * i + 64)) << i;
    EXPECT_EQ(item(300 + i)->pos(), QPointF(64, 128 * i + 128)) << i;
  }
}

// 20,000 levels: no walk recurses, and the signatures, an entry per level
// below each node, would take 800 MB: past their budget the siblings keep
// their order of first appearance.
TEST_F(IdCardHierarchyViewerTest, AVeryDeepChainIsLaidOutWithoutRecursionOrSignatures) {
  constexpr std::uint32_t kLevels = 20'000;
  tClasses full;
  for (std::uint32_t id = 1; id <= kLevels; ++id) full.push_back(id);
  tClasses skipping = full;
  skipping.erase(skipping.begin() + 1);
  mViewer.setBranches({Branch(full, 0), Branch(skipping, 1)});
  // The event loop polishes the new items; a scene cleared with 20,000
  // items still waiting for it searches them once per item.
  QApplication::processEvents();
  EXPECT_EQ(placedCount(), kLevels);
  EXPECT_EQ(graph().getLevelCount(), kLevels);
  EXPECT_TRUE(graph().findNode(Class(1))->mSignature.empty());
  EXPECT_EQ(item(1)->pos(), QPointF(64, 0));
  EXPECT_EQ(item(2)->pos(), QPointF(32, 64));
  EXPECT_EQ(item(kLevels)->pos(), QPointF(64, 64.0 * (kLevels - 1)));
}

// Random merges of 2 to 6 branches over 12 classes taken in increasing
// order (so that no path loops), all ending on the same class: whatever the
// crossings and the passes, items stay inside the width on slots of their
// own, and everything that does not wait for the top is placed.
TEST_F(IdCardHierarchyViewerTest, RandomMergesStayInsideTheWidth) {
  std::mt19937 random(170);
  for (int round = 0; round < 3000; ++round) {
    std::vector<tIdCardBranch> branches;
    const int count = 2 + static_cast<int>(random() % 5);
    std::set<std::uint32_t> firsts;
    std::set<std::uint32_t> below;
    for (int b = 0; b < count; ++b) {
      tClasses classes;
      for (std::uint32_t c = 1; c <= 12; ++c)
        if (random() % 3 == 0) classes.push_back(c);
      classes.push_back(99);
      firsts.insert(classes.front());
      below.insert(classes.begin() + 1, classes.end());
      branches.push_back(Branch(classes, static_cast<std::uint32_t>(b)));
    }
    SCOPED_TRACE(round);
    mViewer.setBranches(branches);
    const bool topAmongParents = std::any_of(firsts.begin(), firsts.end(),
                                             [&](std::uint32_t c) { return below.count(c) != 0; });
    if (!topAmongParents) {
      ASSERT_EQ(placedCount(), graph().getNodes().size());
    }
    expectInsideTheWidth();
    if (HasFailure()) break;
  }
}

TEST_F(IdCardHierarchyViewerTest, ToolTipsCountInstancesAndPaths) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> instances;
    kv::SourceName secondSource;
    const char* tip;
  };
  const Case cases[] = {
      {"three of three", {7, 8, 9}, kv::BuildSource,
       "X\nThis node aggregates 3 instances and appears in 3 instanciation paths."},
      {"one of two", {7, 7}, kv::BuildSource,
       "X\nThis node aggregates 1 instance and appears in 2 instanciation paths."},
      {"source bits alone differ", {7, 7}, static_cast<kv::SourceName>(2),
       "X\nThis node aggregates 1 instance and appears in 2 instanciation paths."},
      {"one", {7}, kv::BuildSource, "X\nThis node aggregates 1 instance and appears in 1 instanciation path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tIdCardBranch> branches;
    for (std::size_t b = 0; b < c.instances.size(); ++b) {
      branches.push_back(Branch({'R' + static_cast<std::uint32_t>(b), 'X', 'L'}, static_cast<std::uint32_t>(b)));
      branches.back()[1].mPartInstanceId =
          kv::tPartInstanceId(c.instances[b], b == 1 ? c.secondSource : kv::BuildSource);
    }
    mViewer.setBranches(branches);
    ASSERT_NE(item('X'), nullptr);
    EXPECT_EQ(item('X')->toolTip(), c.tip);
  }
  // A name is text, not a pattern: its own markers stay as they are.
  std::vector<tIdCardBranch> branches = Branches({"RXL"});
  branches[0][1].mName = QStringLiteral("Gasket 50%1 %2%5");
  mViewer.setBranches(branches);
  EXPECT_EQ(item('X')->toolTip().toStdString(),
            "Gasket 50%1 %2%5\nThis node aggregates 1 instance and appears in 1 instanciation path.");
  // Nor markup: it reads as written.
  branches[0][1].mName = QStringLiteral("<b>Gasket</b> & co");
  mViewer.setBranches(branches);
  QTextDocument tip;
  tip.setHtml(item('X')->toolTip());
  EXPECT_EQ(tip.toPlainText().toStdString(),
            "<b>Gasket</b> & co\nThis node aggregates 1 instance and appears in 1 instanciation path.");
}

TEST_F(IdCardHierarchyViewerTest, DecorationsShowDocumentsHighlightAndWhatGoesOnBelow) {
  std::vector<tIdCardBranch> branches = Branches({"RAL", "RBL"});
  branches[0][1].mAnnotationViews.emplace_back();
  branches[1][0].mDocuments.emplace_back();
  branches[1][2].mHighlightLevel = 4;
  branches[0][2].mIsLeafInstance = false;
  branches[1][2].mIsLeafInstance = false;
  mViewer.setBranches(branches);
  EXPECT_NE(item('A')->getMarker(), nullptr) << "annotation views";
  EXPECT_NE(item('R')->getMarker(), nullptr) << "documents on the second branch's card";
  EXPECT_EQ(item('B')->getMarker(), nullptr);
  EXPECT_EQ(item('A')->getMarker()->rect(), QRectF(0.7025 * 64 - 6, 0.2975 * 64 - 6, 12, 12));
  // The highlight follows the card of the lowest branch: none on L.
  EXPECT_EQ(item('L')->getHighlight(), nullptr);
  // An assembly at the end: a circle with a tail, the others without.
  EXPECT_EQ(item('L')->type(), IdCardHierarchyGraphicItem::NodeType);
  ASSERT_NE(item('L')->getTail(), nullptr);
  EXPECT_EQ(item('L')->getTail()->pen().style(), Qt::DotLine);
  EXPECT_EQ(item('L')->getTail()->path().currentPosition(), QPointF(32, 0.725 * 64 + 32));
  EXPECT_EQ(item('A')->getTail(), nullptr);

  branches[0][2].mHighlightLevel = 4;
  mViewer.setBranches(branches);
  ASSERT_NE(item('L')->getHighlight(), nullptr);
  EXPECT_EQ(item('L')->getHighlight()->brush().color(), kv::client::getIdCardHighlightColor(4));
}

// Selected level 2 of branch 0 is L, through both branches; level 1 is A,
// on branch 0 only.
TEST_F(IdCardHierarchyViewerTest, SelectionStatesStyleItemsAndLinks) {
  std::vector<tIdCardBranch> branches = Branches({"RAL", "RBL"});
  branches[1][2].mHighlightLevel = 2;
  mViewer.setBranches(branches);
  auto linkTo = [&](char child, char parent) {
    const auto* item = static_cast<const IdCardHierarchyGraphicChildItem*>(this->item(child));
    for (const auto& [to, link] : item->getLinks())
      if (to == this->item(parent)) return link;
    return static_cast<QGraphicsPathItem*>(nullptr);
  };
  struct Link {
    char child;
    char parent;
    QColor colour;
    int width;
  };
  struct Case {
    int branch;
    int level;
    std::map<char, int> states;
    std::vector<Link> links;
    QColor selectedFill;
  };
  const QColor blue(0x7D, 0xB1, 0xFF);
  const QColor paleBlue(0xC9, 0xDF, 0xFF);
  const QColor grey(0xA0, 0xA0, 0xA0);
  const Case cases[] = {
      {0, 2, {{'R', 3}, {'A', 3}, {'B', 2}, {'L', 4}},
       {{'L', 'A', blue, 3}, {'L', 'B', paleBlue, 2}, {'B', 'R', paleBlue, 2}, {'A', 'R', blue, 3}},
       QColor(0x4B, 0x68, 0x96)},
      {0, 1, {{'R', 3}, {'A', 4}, {'B', 1}, {'L', 3}},
       {{'A', 'R', blue, 3}, {'B', 'R', grey, 1}, {'L', 'B', grey, 1}},
       QColor(0x4B, 0x68, 0x96)},
      // The selected card's own highlight level fills the node.
      {1, 2, {{'R', 3}, {'A', 2}, {'B', 3}, {'L', 4}}, {}, kv::client::getIdCardHighlightColor(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.branch << ":" << c.level);
    ASSERT_TRUE(mViewer.editGraph().select(c.branch, c.level));
    for (const auto& [name, state] : c.states) EXPECT_EQ(item(name)->getState(), state) << name;
    for (const Link& link : c.links) {
      const QGraphicsPathItem* path = linkTo(link.child, link.parent);
      ASSERT_NE(path, nullptr);
      EXPECT_EQ(path->pen().color(), link.colour) << link.child << "-" << link.parent;
      EXPECT_EQ(path->pen().width(), link.width) << link.child << "-" << link.parent;
    }
    for (const auto& [name, state] : c.states) {
      const QBrush fill = item(name)->getShapes().front()->brush();
      EXPECT_EQ(fill.style(), Qt::SolidPattern) << name;
      EXPECT_EQ(fill.color(), state == 4 ? c.selectedFill : QColor(Qt::transparent)) << name;
    }
  }
  EXPECT_FALSE(mViewer.editGraph().select(1, 2)) << "the same selection again";
  // The selected level lies on no placed node: nothing is state 4.
  ASSERT_TRUE(mViewer.editGraph().select(0, 7));
  EXPECT_EQ(graph().getSelectedNode(), nullptr);
  EXPECT_EQ(item('A')->getState(), 3);
  EXPECT_EQ(item('B')->getState(), 1);
}

class IdCardHierarchyExportTest : public IdCardHierarchyViewerTest {
protected:
  struct Graph {
    std::map<QString, std::pair<QString, QString>> nodes; // id -> label, colour
    std::set<std::pair<QString, QString>> links;
  };
  void SetUp() override {
    ASSERT_TRUE(mFolder.isValid());
    std::vector<tIdCardBranch> branches = Branches({"RAL", "RL"});
    branches[0][1].mName = QString::fromUtf8("<A & \"é\">\x01\x1f") + QChar(0xFFFE) + QChar(0xFFFF);
    mViewer.setBranches(branches);
  }
  // DGML or GraphML as Qt's XML reader sees it.
  static Graph read(const QString& path) {
    Graph graph;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString node;
    QString key;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      const QXmlStreamAttributes a = xml.attributes();
      const QString name = xml.name().toString();
      if (name == "Node") {
        graph.nodes[a.value("Id").toString()] = {a.value("Label").toString(), a.value("Background").toString()};
      } else if (name == "Link") {
        graph.links.emplace(a.value("Source").toString(), a.value("Target").toString());
      } else if (name == "node") {
        node = a.value("id").toString().mid(1);
        graph.nodes[node];
      } else if (name == "data" && a.value("key") == "label") {
        graph.nodes[node].first = xml.readElementText();
      } else if (name == "data" && a.value("key") == "color") {
        graph.nodes[node].second = "#FF" + xml.readElementText().mid(1);
      } else if (name == "edge") {
        graph.links.emplace(a.value("source").toString().mid(1), a.value("target").toString().mid(1));
      }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return graph;
  }
  QString path(const char* name) const { return mFolder.filePath(name); }

  QTemporaryDir mFolder;
};

TEST_F(IdCardHierarchyExportTest, WritesPlacedNodesAndEveryParentChildLink) {
  const QString r = QString::number('R');
  const QString a = QString::number('A');
  const QString l = QString::number('L');
  const Graph expected{{{r, {"R", "#FF35E846"}}, {a, {"<A & \"é\">", "#FFFFFFFF"}}, {l, {"L", "#FFEBA32F"}}},
                       {{r, a}, {a, l}, {r, l}}};
  for (const char* name : {"graph.dgml", "graph.graphml"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(graph().exportGraph(path(name)));
    const Graph written = read(path(name));
    EXPECT_EQ(written.nodes, expected.nodes);
    EXPECT_EQ(written.links, expected.links);
  }
}

// B waits for the top and L for B: neither is written, nor are the links
// that end on them, so that every link of the file ends on a node of it.
TEST_F(IdCardHierarchyExportTest, LinksToUnplacedNodesAreLeftOut) {
  mViewer.setBranches(Branches({"RABL", "BL"}));
  ASSERT_TRUE(graph().exportGraph(path("partial.graphml")));
  const Graph written = read(path("partial.graphml"));
  EXPECT_EQ(written.nodes.size(), 2u);
  const QString r = QString::number('R');
  const QString a = QString::number('A');
  EXPECT_EQ(written.links, (std::set<std::pair<QString, QString>>{{r, a}}));
}

// The button asks for a path through the seam; an ending in capitals, a
// missing folder and a full disk all end in the message box.
TEST_F(IdCardHierarchyExportTest, TheButtonExportsOrReportsTheFailure) {
  ASSERT_TRUE(QFile::link("/dev/full", path("full.dgml")));
  struct Case {
    QString chosen;
    bool failed;
  };
  const Case cases[] = {
      {path("chosen.graphml"), false},
      {QString(), false},
      {path("graph.DGML"), true},
      {path("missing/graph.dgml"), true},
      {path("full.dgml"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    QString caption;
    QString filter;
    mViewer.setPathChooser([&](QWidget* parent, const QString& title, const QString& filters) {
      EXPECT_EQ(parent, &mViewer);
      caption = title;
      filter = filters;
      return c.chosen;
    });
    lumerisplugintest::Box box;
    lumerisplugintest::answerBox(box, "OK");
    mViewer.getExportButton()->click();
    EXPECT_EQ(caption, "Export graph");
    EXPECT_EQ(filter, "DGML (*.dgml);;GraphML (*.graphml)");
    EXPECT_EQ(box.shown, c.failed);
    if (c.failed) {
      EXPECT_EQ(box.title, "Export failed");
      EXPECT_EQ(box.text, "The export failed.");
      EXPECT_EQ(box.buttons, QStringList{"OK"});
    }
    QApplication::processEvents();
  }
  EXPECT_EQ(read(path("chosen.graphml")).nodes.size(), 3u);
  EXPECT_FALSE(QFile::exists(path("graph.DGML")));
}

TEST_F(IdCardHierarchyViewerTest, IsAFramelessToolWindowThatItsButtonsHide) {
  EXPECT_EQ(mViewer.windowTitle(), "Hierarchy viewer");
  EXPECT_TRUE(mViewer.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(mViewer.windowFlags() & Qt::Tool, Qt::Tool);
  EXPECT_EQ(mViewer.property("class").toString(), "defaultBack");
  EXPECT_EQ(mViewer.getScene()->backgroundBrush().color(), QColor(0x30, 0x30, 0x30));
  EXPECT_FALSE(mViewer.getExportButton()->isVisibleTo(&mViewer)) << "nothing to export yet";
  for (const char* name : {"closeButton", "quitButton"}) {
    mViewer.show();
    auto* button = mViewer.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    EXPECT_TRUE(mViewer.isHidden()) << name;
  }
}

} // namespace
