#include "HierarchyStreamSupport.h"
#include "QzLogCapture.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzMeshUtils.h>

#include <gtest/gtest.h>

namespace qztest {
namespace {

using qz::qzNode;
using qz::qzPointer;
using qz::qzSpatial;

// A million levels; under the sanitizers, which make every node several
// times dearer, a fifth of that, still far below where a recursion through
// the levels would have overflowed the stack. The benchmark sweeps to a
// million in every build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kDepth = 200000;
#else
constexpr std::uint64_t kDepth = 1000000;
#endif

qzNode* child(qzSpatial* node) { return static_cast<qzNode*>(static_cast<qzNode*>(node)->getChild(0)); }

// Loads the stream and hands over its top-level objects.
std::vector<qzPointer<qz::qzRttiInterface>> load(const std::string& bytes, bool& loaded) {
  qz::qzBaseStream stream;
  loaded = stream.Load(bytes.data(), bytes.size());
  std::vector<qzPointer<qz::qzRttiInterface>> objects;
  for (int i = 0; i < stream.GetObjectCount(); ++i) objects.emplace_back(stream.GetObjectAt(i));
  return objects;
}

TEST(HierarchyScale, AMillionDeepChainLoadsUpdatesSearchesSavesAndGoesInLinearTime) {
  SceneRegistry registry;
  const NodeRecords records;
  const std::string bytes = records.chain(kDepth);
  bool loaded = false;
  std::vector<qzPointer<qz::qzRttiInterface>> top = load(bytes, loaded);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(top.size(), 1u);
  qzPointer<qzNode> root = static_cast<qzNode*>(top[0].get());
  top.clear();
  ASSERT_EQ(chainDepth(root), kDepth);

  // Linked children are marked as attaching marks them.
  qzSpatial* leaf = root;
  while (child(leaf)) leaf = child(leaf);
  EXPECT_NE(leaf->getDirtinessFlags() & qzSpatial::SF_WORLD_DATA, 0u);
  EXPECT_NE(root->getPendingFlags() & qzSpatial::SF_WORLD_DATA, 0u);

  // Every level moves by one: the leaf's world position sums them.
  for (qzSpatial* s = root; s; s = child(s)) s->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(1, 0, 0));
  root->UpdateGS(true);
  EXPECT_EQ(leaf->getWorldTransform().GetTranslate().X(), float(kDepth));
  root->Clean_Flags();
  EXPECT_EQ(leaf->getDirtinessFlags(), 0u);
  root->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(2, 0, 0));
  EXPECT_NE(leaf->getPendingFlags() & qzSpatial::SF_WORLD_DATA, 0u);
  root->UpdateGS_Flags();
  EXPECT_EQ(leaf->getWorldTransform().GetTranslate().X(), float(kDepth + 1));
  EXPECT_EQ(leaf->getPendingFlags() & qzSpatial::SF_WORLD_DATA, 0u);

  // Searches and walks go through every level too: by name and id the
  // leaf is found, all by name in pre-order, and the mesh walk (the OBJ
  // writer's) sees every node.
  qzNode* second = child(root);
  leaf->SetName("deep");
  second->SetName("deep");
  EXPECT_EQ(root->GetObjectByName("deep"), second);
  second->SetName("");
  EXPECT_EQ(root->GetObjectByName("deep"), leaf);
  EXPECT_EQ(root->GetObjectByName("nowhere"), nullptr);
  EXPECT_EQ(root->GetObjectByID(leaf->GetID()), leaf);
  second->SetName("deep");
  std::vector<qz::qzObject*> named;
  root->GetAllObjectsByName("deep", named);
  EXPECT_EQ(named, (std::vector<qz::qzObject*>{second, leaf}));
  leaf->SetName("");
  second->SetName("");
  std::vector<qzSpatial*> walked;
  qz::qzMeshUtils::GetMeshes(walked, root, false);
  EXPECT_EQ(walked.size(), kDepth);
  // Two empty slots at the bottom, removed through every level.
  static_cast<qzNode*>(leaf)->setNbChildren(2);
  EXPECT_EQ(root->removeNullChildren(true, true), 2);
  EXPECT_EQ(static_cast<qzNode*>(leaf)->getNbChildren(), 0);

  // Saved, the chain is the records it was read from.
  qz::qzBaseStream stream;
  stream.InsertTopLevel(root);
  const std::string saved = saveToString(stream);
  stream.RemoveAllToLevel();
  ASSERT_EQ(saved.size(), bytes.size());

  // A node held elsewhere outlives the chain above it, marked, as the root
  // of the rest.
  qzPointer<qzSpatial> middle = root;
  for (std::uint64_t i = 0; i < kDepth / 2; ++i) middle = child(middle);
  root->Clean_Flags();
  root = nullptr;
  EXPECT_EQ(middle->getParent(), nullptr);
  EXPECT_NE(middle->getDirtinessFlags() & qzSpatial::SF_WORLD_DATA, 0u);
  const std::uint64_t rest = kDepth - kDepth / 2;
  EXPECT_EQ(chainDepth(middle), rest);

  // Culled through all its levels, a leaf at the bottom is seen.
  qzPointer<TestLeaf> seen = new TestLeaf();
  seen->mModelBound.setBoxExtent(Wm4::Vector3<float>(1, 1, 1));
  seen->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(-float(rest), 0, -10));
  ASSERT_EQ(leaf->IsDerived(qzNode::TYPE) ? static_cast<qzNode*>(leaf)->attachChild(seen) : -1, 0);
  middle->UpdateGS(true);
  qz::qzCamera camera;
  camera.SetFrame(Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                  Wm4::Vector3<float>(1, 0, 0));
  camera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
  qz::qzCuller culler;
  culler.SetCamera(&camera);
  culler.ComputeVisibleSet(middle, nullptr, false);
  std::vector<qz::qzRenderableSpatial*> visible;
  culler.GetVisibleSet(visible);
  EXPECT_EQ(visible, std::vector<qz::qzRenderableSpatial*>{seen.get()});
}

// A leaf that counts the downward markings that reach it.
class CountingLeaf : public TestLeaf {
public:
  std::uint32_t setDirtyDown(bool down) override {
    ++mMarkings;
    return TestLeaf::setDirtyDown(down);
  }
  int mMarkings = 0;
};

TEST(HierarchyScale, EachSubtreeIsMarkedOnceWhileNothingInItWasCleaned) {
  SceneRegistry registry;
  // A chain built from the bottom, every node held elsewhere too, as a
  // scene's index of its nodes holds them: each attach marked the whole
  // chain below, and each node released from the top marked the rest again
  // as it let its child go (a chain of 1,000 nodes with 400 leaves each took
  // 8.7 s to free).
  constexpr int kLevels = 2000;
  qzPointer<CountingLeaf> leaf = new CountingLeaf();
  std::vector<qzPointer<qzNode>> held;
  qzPointer<qzSpatial> top = leaf.get();
  for (int i = 0; i < kLevels; ++i) {
    held.push_back(new qzNode());
    ASSERT_EQ(held.back()->attachChild(top), 0);
    top = held.back().get();
  }
  top = nullptr;
  // Marked when attached and when its node was first marked below another:
  // a few times, not once per level.
  EXPECT_LE(leaf->mMarkings, 2);

  // Cleaned, the chain is marked anew when its top lets it go, and the leaf
  // once more when its own node goes.
  held.back()->UpdateGS(true);
  held.back()->Clean_Flags();
  ASSERT_EQ(leaf->getDirtinessFlags(), 0u);
  while (!held.empty()) held.pop_back();
  EXPECT_LE(leaf->mMarkings, 4);
  EXPECT_EQ(leaf->getDirtinessFlags() & 0x2040u, 0x2040u);

  // A flagged update clears what the marking left pending: the next
  // detach marks again, and the bits are pending once more.
  qzPointer<qzNode> a = new qzNode(), b = new qzNode();
  leaf = new CountingLeaf();
  b->attachChild(leaf);
  a->attachChild(b);
  a->UpdateGS_Flags();
  ASSERT_EQ(leaf->getPendingFlags() & qzSpatial::SF_WORLD_BOUND, 0u);
  const int before = leaf->mMarkings;
  a->removeChild(b);
  EXPECT_EQ(leaf->mMarkings, before + 1);
  EXPECT_NE(leaf->getPendingFlags() & qzSpatial::SF_WORLD_BOUND, 0u);
  EXPECT_NE(b->getPendingFlags() & qzSpatial::SF_WORLD_DATA, 0u);
}

TEST(HierarchyScale, ALoopInADamagedStreamIsCutWhereItCloses) {
  SceneRegistry registry;
  const NodeRecords records;
  LogCapture log;
  bool loaded = false;
  // The loop through the last node back to the root: the root is its own
  // ancestor, so the stream leaves the root's place in the last node empty.
  std::vector<qzPointer<qz::qzRttiInterface>> top = load(records.chain(3, true), loaded);
  EXPECT_TRUE(loaded);
  ASSERT_EQ(top.size(), 1u);
  auto* root = static_cast<qzNode*>(top[0].get());
  EXPECT_EQ(root->getParent(), nullptr);
  EXPECT_EQ(chainDepth(root), 3u);
  EXPECT_EQ(child(child(root))->getNbChildren(), 1);
  EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "a node is named as a child below itself"));
  // Nothing holds the nodes in a ring: the leak checker sees them go.
}

TEST(HierarchyScale, ALoopOfTwoIsCutAndAChainOfTwoIsLeftWhole) {
  SceneRegistry registry;
  const NodeRecords records;
  // Two nodes, each the other's child: the shortest chain of parents that
  // comes back (a node named as its own child is not taken as one), where
  // no spatial lies two parents below a root. Then the same two without the
  // loop, which warns of nothing.
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop);
    LogCapture log;
    bool loaded = false;
    std::vector<qzPointer<qz::qzRttiInterface>> top = load(records.chain(2, loop), loaded);
    EXPECT_TRUE(loaded);
    ASSERT_EQ(top.size(), 1u);
    auto* root = static_cast<qzNode*>(top[0].get());
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(chainDepth(root), 2u);
    EXPECT_EQ(log.has(qz::WARNING, "qzstream", "a node is named as a child below itself"), loop);
  }
}

TEST(HierarchyScale, WideNodesAndManyTopLevelRecords) {
  SceneRegistry registry;
  // A hundred thousand children one by one.
  constexpr int kChildren = 100000;
  qzPointer<qzNode> wide = new qzNode();
  for (int i = 0; i < kChildren; ++i) ASSERT_EQ(wide->attachChild(new qzNode()), i);
  EXPECT_EQ(wide->getNbChildren(), kChildren);
  qzSpatial* last = wide->getChild(kChildren - 1);
  EXPECT_TRUE(wide->removeChild(wide->getChild(0)));
  EXPECT_EQ(wide->getChild(kChildren - 2), last);
  EXPECT_EQ(wide->getChild(kChildren - 1), nullptr);
  // The record holds the slots in use, not the array's spare room.
  qz::qzBaseStream measure;
  const qzPointer<qzNode> empty = new qzNode();
  EXPECT_EQ(wide->GetDiskUsed(measure), empty->GetDiskUsed(measure) + 8 * (kChildren - 1));

  // Four hundred thousand top-level records.
  constexpr std::uint64_t kRecords = 400000;
  bool loaded = false;
  const std::vector<qzPointer<qz::qzRttiInterface>> top = load(NodeRecords().topLevel(kRecords), loaded);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(top.size(), kRecords);
}

} // namespace
} // namespace qztest
