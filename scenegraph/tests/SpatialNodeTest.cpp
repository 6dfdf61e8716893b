/*
 * Exercises the scene tree from the structure of nodes up to their stream records. Small trees of
 * nodes and test leaves are built, changed, and then run through the full update pass or the one
 * driven by pending flags. Marks travel from a leaf up to the root, the passes consume them on the
 * way down, and cleaning between steps lets a test see the bits of one step alone. The stream
 * tests save one tree at versions on both sides of the format changes and also load a record
 * written by hand.
 */
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzLegacySphereBV.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qztest {
namespace {

using qz::qzNode;
using qz::qzPointer;
using qz::qzSpatial;
using V = Wm4::Vector3<float>;

// Sets the model bound only; the world bound follows when an update pass calls UpdateWorldBound on
// the leaf.
qzPointer<TestLeaf> leafAt(V center, V extent) {
  qzPointer<TestLeaf> leaf = new TestLeaf();
  leaf->mModelBound.setCenter(center);
  leaf->mModelBound.setBoxExtent(extent);
  return leaf;
}

/// root -> a -> b -> leaf, all clean.
struct Chain {
  // The members below are initialised before this body runs. Attaching and updating come first and
  // cleaning last, so that a test starts with valid world data and no bits left over from the
  // setup.
  Chain() {
    root->attachChild(a);
    a->attachChild(b);
    b->attachChild(leaf);
    root->UpdateGS(true);
    root->Clean_Flags();
  }
  qzPointer<qzNode> root = new qzNode(), a = new qzNode(), b = new qzNode();
  qzPointer<TestLeaf> leaf = leafAt(V(0, 0, 0), V(1, 1, 1));
};

TEST(Node, AttachRefusesWhatWouldBreakTheTree) {
  qzPointer<qzNode> node = new qzNode();
  qzPointer<qzNode> parent = new qzNode();
  parent->attachChild(node);
  qzPointer<TestLeaf> leaves[3] = {new TestLeaf(), new TestLeaf(), new TestLeaf()};
  // A successful attach returns the slot taken, here 0, 1 and 2; a refusal returns -1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(node->attachChild(leaves[i]), i);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(node->getChild(i), leaves[i].get());

  // The node already hangs below its parent, so accepting the parent or the node itself would
  // close a cycle, and accepting a parented child would give it two parents.
  struct {
    qzSpatial* child;
    const char* what;
  } refused[] = {{nullptr, "null"}, {leaves[0], "a parented child"}, {node, "the node itself"},
                 {parent, "its parent"}};
  for (const auto& r : refused) {
    EXPECT_EQ(node->attachChild(r.child), -1) << r.what;
    if (r.child) {
      EXPECT_EQ(node->setChild(1, r.child), nullptr) << r.what;
    }
  }
  EXPECT_EQ(node->getChild(1), leaves[1].get());
  EXPECT_EQ(node->getNbChildren(), 3);
  // A grandparent below its grandchild: refused by every road in.
  qzPointer<qzNode> child = new qzNode();
  // The tree is now parent, node, child, which puts the parent two levels above the child.
  node->replaceChildAt(0, child);
  EXPECT_EQ(child->attachChild(parent), -1);
  EXPECT_FALSE(child->replaceChild(nullptr, node));
  // Gives the child an empty slot 0, so that the refusals below come from the ancestor check and
  // not from a missing slot.
  child->setNbChildren(1);
  EXPECT_FALSE(child->replaceChildAt(0, parent));
  EXPECT_EQ(child->setChild(0, parent), nullptr);
  EXPECT_EQ(parent->getParent(), nullptr);
}

TEST(Node, SlotOperations) {
  qzPointer<qzNode> node = new qzNode();
  qzPointer<TestLeaf> a = new TestLeaf(), b = new TestLeaf();
  node->setNbChildren(4);
  node->setChild(1, a);
  node->setChild(3, b);
  EXPECT_EQ(node->getChild(0), nullptr);
  // The slots are null, a, null, b; the two nulls go and the children close up in their old order.
  EXPECT_EQ(node->removeNullChildren(false, false), 2);
  EXPECT_EQ(node->getNbChildren(), 2);
  EXPECT_EQ(node->getChild(0), a.get());
  EXPECT_EQ(node->getChild(1), b.get());
  EXPECT_FALSE(node->removeChild(nullptr));

  // Recursive counting, with shrinking.
  qzPointer<qzNode> inner = new qzNode();
  inner->setNbChildren(3);
  node->setNbChildren(3);
  node->setChild(2, inner);
  // The node has no empty slot of its own now, so the 3 counted are those of the inner node.
  EXPECT_EQ(node->removeNullChildren(true, true), 3);
  EXPECT_EQ(inner->getNbChildren(), 0);

  EXPECT_EQ(node->removeChildAt(5), nullptr);
  const int references = a->GetReferences();
  qzPointer<qzSpatial> removed = node->removeChildAt(0);
  EXPECT_EQ(removed.get(), a.get());
  EXPECT_EQ(a->GetReferences(), references);  // the node's went, the returned one came
  EXPECT_EQ(a->getParent(), nullptr);
  // With a gone from slot 0, inner moves from slot 2 to slot 1.
  EXPECT_EQ(node->getChildIndex(inner), 1);

  // A negative count acts as 0: the remaining children are released and lose their parent, which
  // leaves b with the test's reference alone.
  node->setNbChildren(-2);
  EXPECT_EQ(node->getNbChildren(), 0);
  EXPECT_EQ(b->getParent(), nullptr);
  EXPECT_EQ(b->GetReferences(), 1);
}

TEST(Node, WorldBoundIsTheUnionOfTheChildrenNotIgnored) {
  qzPointer<qzNode> node = new qzNode();
  qzPointer<TestLeaf> a = leafAt(V(0, 0, 0), V(1, 1, 1)), b = leafAt(V(4, 0, 0), V(1, 1, 1));
  node->attachChild(a);
  node->attachChild(b);
  node->attachChild(new TestLeaf());  // an empty bound adds nothing
  node->editLocalTransform(true).SetTranslate(V(0, 10, 0));
  node->UpdateGS(true);
  // Along x the leaves span -1 to 1 and 3 to 5, so the union runs from -1 to 5 with its centre at
  // 2. Its half extents are 3, 1 and 1, which gives a radius of sqrt(9 + 1 + 1).
  EXPECT_NEAR(node->getWorldBound().getCenter()[0], 2.0f, 1e-6f);
  EXPECT_NEAR(node->getWorldBound().getCenter()[1], 10.0f, 1e-6f);
  EXPECT_NEAR(node->getWorldBound().getRadius(), std::sqrt(11.0f), 1e-5f);

  a->forceIgnore(true, false, false);
  b->forceIgnore(true, false, false);
  // With both boxes ignored and the third leaf empty, nothing is left to unite, and the bound
  // turns invalid with radius -1 instead of keeping its last value.
  node->UpdateWorldBound();
  EXPECT_FALSE(node->getWorldBound().isValid());
  EXPECT_EQ(node->getWorldBound().getRadius(), -1.0f);
}

TEST(Spatial, DirtyFlagsTravelToTheRoot) {
  Chain chain;
  chain.leaf->setDirtyUp(0x40);
  for (qzSpatial* s : {static_cast<qzSpatial*>(chain.leaf), static_cast<qzSpatial*>(chain.b),
                       static_cast<qzSpatial*>(chain.a), static_cast<qzSpatial*>(chain.root)}) {
    EXPECT_EQ(s->getDirtinessFlags(), 0x40u);
    EXPECT_EQ(s->getPendingFlags(), 0x40u);
  }

  // Pending 0x40 only: bounds are recomputed, world data is not.
  chain.leaf->setDirtyUp(0x8000);
  // Passing false changes the transform without marking it, so the pass below has no reason to
  // recompute world data.
  chain.leaf->editLocalTransform(false).SetTranslate(V(5, 0, 0));
  const int before = chain.leaf->mBoundUpdates;
  chain.leaf->UpdateGS_Flags();
  EXPECT_EQ(chain.leaf->mBoundUpdates, before + 1);
  EXPECT_EQ(chain.leaf->getWorldTransform().GetTranslate()[0], 0.0f);
  // The pass consumes 0x40 and leaves the bit it does not handle pending.
  EXPECT_EQ(chain.leaf->getPendingFlags(), 0x8000u);

  chain.root->Clean_Flags();
  EXPECT_EQ(chain.leaf->getDirtinessFlags(), 0u);
  // Marked with a transform change, the geometry bits go up.
  chain.leaf->editLocalTransform(true);
  EXPECT_EQ(chain.root->getDirtinessFlags(), 0x9u);
  // The translation of 5 set earlier without a mark reaches the world transform only now, through
  // the bits raised by the marked edit.
  chain.root->UpdateGS_Flags();
  EXPECT_EQ(chain.leaf->getWorldTransform().GetTranslate()[0], 5.0f);
}

TEST(Spatial, AMarkingStopsOnlyWhereEveryAncestorHoldsItsBits) {
  // A bound change below, then a flagged update from the root, which only
  // recomputes its own bound: the bits stay pending below the root and not
  // in it. Marking the leaf again must reach the root, though every spatial
  // on the way holds the bits already.
  Chain chain;
  chain.leaf->setDirty(0, true, true);
  chain.root->UpdateGS_Flags();
  // These two asserts establish the gap the test needs: the bit is clear in the root but still
  // held below it. A marking that stopped at the first holder would end at the leaf.
  ASSERT_EQ(chain.root->getPendingFlags() & 0x40u, 0u);
  ASSERT_NE(chain.a->getPendingFlags() & 0x40u, 0u);
  chain.leaf->setDirtyUp(0x40);
  EXPECT_NE(chain.root->getPendingFlags() & 0x40u, 0u);

  // Cleaned from the middle: a marking below goes past the cleaned part
  // even where an earlier marking had gone to the root.
  chain.root->Clean_Flags();
  chain.leaf->setDirtyUp(0x400);
  // Cleaning reaches the spatials below as well, so a, b and the leaf lose 0x400 while the root
  // keeps it.
  chain.a->Clean_Flags();
  chain.leaf->setDirtyUp(0x400);
  for (const qzSpatial* s : {static_cast<qzSpatial*>(chain.b), static_cast<qzSpatial*>(chain.a),
                             static_cast<qzSpatial*>(chain.root)})
    EXPECT_EQ(s->getPendingFlags(), 0x400u);

  // Moved under another root, a subtree hands its bits to its new ancestors.
  qzPointer<qzNode> other = new qzNode();
  other->UpdateGS(true);
  other->Clean_Flags();
  qzPointer<qzSpatial> moved = chain.root->removeChildAt(0);
  ASSERT_EQ(other->attachChild(moved), 0);
  // The leaf, b and a hold 0x400 from before the move, while the new root was cleaned before the
  // subtree arrived.
  chain.leaf->setDirtyUp(0x400);
  EXPECT_NE(other->getPendingFlags() & 0x400u, 0u);
}

TEST(Spatial, CullingModesRaiseTheirBitsAndSteerTheVisibleSet) {
  Chain chain;
  // Setting the mode already held raises nothing, as the second CULL_NEVER shows. The value 3 is
  // stored but raises no bit either.
  const struct {
    qzSpatial::CullingMode mode;
    std::uint32_t bit;
  } steps[] = {{qzSpatial::CULL_NEVER, 0x40000}, {qzSpatial::CULL_NEVER, 0}, {qzSpatial::CULL_ALWAYS, 0x10000},
               {qzSpatial::CullingMode(3), 0}, {qzSpatial::CULL_DYNAMIC, 0x20000}};
  for (const auto& step : steps) {
    // Cleaning before each step keeps the bits of earlier modes out of the comparison.
    chain.root->Clean_Flags();
    chain.a->setCullingMode(step.mode);
    EXPECT_EQ(chain.root->getDirtinessFlags(), step.bit) << int(step.mode);
    EXPECT_EQ(chain.a->getCullingMode(), step.mode);
  }

  qz::qzCuller culler;
  // Six planes keeping x in [-2, 2], y and z in [-10, 10].
  for (int axis = 0; axis < 3; ++axis) {
    V normal(0, 0, 0);
    normal[axis] = 1.0f;
    const float limit = axis == 0 ? 2.0f : 10.0f;
    // A plane keeps the side where normal dot point is at least its constant. For x, normal 1 with
    // constant -2 keeps x >= -2, and the negated normal with the same constant keeps x <= 2.
    culler.PushPlane(Wm4::Plane3<float>(normal, -limit));
    culler.PushPlane(Wm4::Plane3<float>(-normal, -limit));
  }
  // Clears the last result, sets the root's mode and the leaf's ignore flag, then collects from
  // the root. No update runs here, so the bounds used are those of the last pass.
  const auto visibleAfter = [&](qzSpatial::CullingMode mode, bool ignore) {
    culler.ClearVisibleSet();
    chain.root->setCullingMode(mode);
    chain.leaf->forceIgnore(ignore, false, false);
    chain.root->OnGetVisibleSet(culler, false, false);
    EXPECT_EQ(culler.GetPlaneState(), 0xFFFFFFFFu);  // restored
    return culler.GetVisibleSet().size();
  };
  EXPECT_EQ(visibleAfter(qzSpatial::CULL_DYNAMIC, false), 1u);
  EXPECT_EQ(visibleAfter(qzSpatial::CULL_ALWAYS, false), 0u);
  EXPECT_EQ(visibleAfter(qzSpatial::CULL_DYNAMIC, true), 0u);
  // Bounds taken while the leaf is shown again: an empty bound would
  // straddle every plane and never be culled.
  chain.leaf->forceIgnore(false, false, false);
  chain.leaf->editLocalTransform(true).SetTranslate(V(50, 0, 0));
  chain.root->UpdateGS(true);
  EXPECT_EQ(visibleAfter(qzSpatial::CULL_DYNAMIC, false), 0u);
  // The mode on the root alone is enough: a was last set to CULL_DYNAMIC and the leaf lies near x
  // = 50, yet the leaf is collected.
  EXPECT_EQ(visibleAfter(qzSpatial::CULL_NEVER, false), 1u);

  // Pushes beyond 32 planes are dropped, and 40 pops from there stop at 6 instead of running below
  // zero.
  for (int i = 0; i < 40; ++i) culler.PushPlane(Wm4::Plane3<float>());
  EXPECT_EQ(culler.GetPlaneQuantity(), 32);
  for (int i = 0; i < 40; ++i) culler.PopPlane();
  EXPECT_EQ(culler.GetPlaneQuantity(), 6);
}

TEST(Spatial, MetadataIsSortedByIdOnePerId) {
  qzPointer<TestLeaf> leaf = new TestLeaf();
  qzPointer<qz::qzMetadataInterface> five = new TestMetadata<5>(), two = new TestMetadata<2>(),
                                      seven = new TestMetadata<7>(), otherFive = new TestMetadata<5>();
  leaf->setMetadata(five);
  leaf->setMetadata(two);
  leaf->setMetadata(seven);
  // A null handle is ignored; it neither adds an entry nor removes one.
  leaf->setMetadata(nullptr);
  ASSERT_EQ(leaf->getMetadataQuantity(), 3u);
  EXPECT_EQ(leaf->getMetadataAt(0), two.get());
  EXPECT_EQ(leaf->getMetadataAt(1), five.get());
  EXPECT_EQ(leaf->getMetadataAt(2), seven.get());
  // The new entry takes the place of the old one with id 5, whose reference is given up, so only
  // the test still holds it.
  leaf->setMetadata(otherFive);
  EXPECT_EQ(leaf->getMetadataQuantity(), 3u);
  EXPECT_EQ(leaf->getMetadata(5).get(), otherFive.get());
  EXPECT_EQ(five->GetReferences(), 1);
  // A missing id yields a reference to one shared null handle, hence the comparison of addresses.
  EXPECT_EQ(&leaf->getMetadata(3), &qzSpatial::msNullInterface);

  qzPointer<TestLeaf> copy = new TestLeaf();
  leaf->copyMdPtrToSpatial(copy, true);
  // The copy shares the metadata object itself; it is not cloned.
  EXPECT_EQ(copy->getMetadata(7).get(), seven.get());
  // Records of different kinds compare equal; names never stick.
  EXPECT_TRUE(two->Equals(seven));
  two->SetName("named");
  EXPECT_EQ(two->GetName(), "");
  qz::qzRttiInterface* target = nullptr;
  EXPECT_FALSE(two->Clone(target));
  EXPECT_EQ(target, nullptr);
}

TEST(Node, ControllersCloneAndEquals) {
  Chain chain;
  qzPointer<TestController> controller = new TestController();
  EXPECT_TRUE(chain.b->AttachController(controller));
  // Attaching the same controller again succeeds but adds no second entry.
  EXPECT_TRUE(chain.b->AttachController(controller));
  EXPECT_EQ(chain.b->GetControllerQuantity(), 1);
  EXPECT_EQ(chain.root->getDirtinessFlags() & 0x100u, 0x100u);
  EXPECT_EQ(controller->GetObject(), chain.b.get());
  EXPECT_TRUE(chain.b->DetachController(controller));
  EXPECT_EQ(controller->GetObject(), nullptr);

  chain.b->setNbChildren(3);
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(chain.b->Clone(target));
  qzPointer<qzNode> clone = static_cast<qzNode*>(target);
  EXPECT_EQ(clone->getNbChildren(), 3);
  // The clone takes over the number of slots but not the children, and Equals still holds, so it
  // does not compare children either.
  EXPECT_EQ(clone->getChild(0), nullptr);
  EXPECT_TRUE(clone->Equals(chain.b));
  EXPECT_EQ(chain.root->GetObjectByID(chain.leaf->GetID()), chain.leaf.get());
  chain.leaf->SetName("leaf");  // a leaf has no name: only nodes are found by theirs
  chain.b->SetName("b");
  EXPECT_EQ(chain.root->GetObjectByName("b"), chain.b.get());

  // Cloned into a node of the tree, the target stays where it was.
  qz::qzRttiInterface* inTree = chain.b.get();
  ASSERT_TRUE(chain.a->Clone(inTree));
  EXPECT_EQ(chain.b->getParent(), chain.a.get());
  // The root has no parent, so only a walk up from b through its intact parent links can refuse
  // it.
  EXPECT_EQ(chain.b->attachChild(chain.root), -1);
}

/// Saves `root` at a version into a buffer (empty when the save fails,
/// which it does when an object's announced size is not what it wrote).
std::string saveAt(qz::qzBaseStream& stream, qz::qzRttiInterface* root, qz::qzStreamVersion version) {
  // The caller reuses one stream for several versions, so the root of the previous save has to go
  // before the next is inserted.
  stream.RemoveAllToLevel();
  stream.SetVersion(version);
  stream.InsertTopLevel(root);
  return saveToString(stream);
}

TEST(SpatialStream, RecordsRoundTripAndAnnounceTheirSizeAtEveryVersion) {
  // Declared first so that it is destroyed last: the factories are there for loading, and the
  // library stops after the objects below are released.
  SceneRegistry registry;
  qzPointer<qzNode> root = new qzNode();
  qzPointer<TestLeaf> leaf = leafAt(V(1, 2, 3), V(1, 1, 1));
  root->SetName("root");
  root->setNbChildren(2);
  root->setChild(0, leaf);  // slot 1 stays empty
  root->editLocalTransform(true).SetTranslate(V(7, 8, 9));
  root->setCullingMode(qzSpatial::CULL_NEVER);
  // The stream test compares world bounds, so they must be computed before saving; the leaf's
  // centre becomes (1,2,3) + (7,8,9) = (8,10,12).
  root->UpdateGS(true);
  leaf->setMetadata(new TestMetadata<5>());
  leaf->setMetadata(new TestMetadata<2>());
  leaf->setGlobalState(new TestState());
  leaf->setGlobalState(new TestState());

  qz::qzBaseStream stream;
  for (const qz::qzStreamVersion version :
       {qz::qzStreamVersion(6, 32), qz::qzStreamVersion(6, 27), qz::qzStreamVersion(6, 6), qz::qzStreamVersion(6, 5),
        qz::qzStreamVersion(6, 0), qz::qzStreamVersion(5, 12), qz::qzStreamVersion(5, 1), qz::qzStreamVersion(4, 3)}) {
    SCOPED_TRACE(std::to_string(version.GetMajor()) + "." + std::to_string(version.GetMinor()));
    const std::string bytes = saveAt(stream, root, version);
    ASSERT_FALSE(bytes.empty());
    qz::qzBaseStream reader;
    // The reader is told the version before loading, since the layout of the records depends on
    // it.
    reader.SetVersion(version);
    ASSERT_TRUE(reader.Load(bytes.data(), bytes.size()));
    auto* loaded = dynamic_cast<qzNode*>(reader.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->Equals(root));
    EXPECT_EQ(loaded->GetName(), "root");
    EXPECT_EQ(loaded->getCullingMode(), qzSpatial::CULL_NEVER);
    EXPECT_EQ(loaded->getChild(1), nullptr);
    auto* loadedLeaf = dynamic_cast<TestLeaf*>(loaded->getChild(0));
    ASSERT_NE(loadedLeaf, nullptr);
    EXPECT_EQ(loadedLeaf->getParent(), loaded);
    if (version >= qz::qzStreamVersion(6, 28)) {
      // The root's only filled slot holds the leaf, so both bounds have their centre at x = 8.
      EXPECT_NEAR(loaded->getWorldBound().getCenter()[0], 8.0f, 1e-5f);
      EXPECT_NEAR(loadedLeaf->getWorldBound().getRadius(), leaf->getWorldBound().getRadius(), 1e-5f);
    } else if (version >= qz::qzStreamVersion(6, 6)) {
      // An old sphere record: the box comes back as the cube around it.
      EXPECT_NEAR(loadedLeaf->getWorldBound().getRadius(), 3.0f, 1e-5f);
      // The leaf's box has radius sqrt(3). The cube around that sphere has half extents of
      // sqrt(3), hence radius 3, and the point tested is 1 from the centre (8,10,12), inside 1.73.
      EXPECT_TRUE(loadedLeaf->getWorldBound().contains(V(9, 10, 12)));
    }
    if (version < qz::qzStreamVersion(6, 6)) {
      EXPECT_EQ(loadedLeaf->getGlobalStateQuantity(), 2);
    }
    // Version 4.3 is the one listed that carries no metadata. The order by id survives loading, so
    // id 2 comes before id 5.
    if (version >= qz::qzStreamVersion(5, 1)) {
      ASSERT_EQ(loadedLeaf->getMetadataQuantity(), 2u);
      EXPECT_EQ(loadedLeaf->getMetadataAt(0)->getMetadataTypeId(), 2);
      if (version > qz::qzStreamVersion(5, 12)) {
        // The owner is handed over after linking and must be the loaded leaf, not the one that was
        // saved.
        EXPECT_EQ(static_cast<TestMetadata<5>*>(loadedLeaf->getMetadataAt(1))->mOwner, loadedLeaf);
      }
    }
  }
}

TEST(SpatialStream, AnOldRecordTakesItsBoundFromTheLegacyVolume) {
  SceneRegistry registry;
  qzPointer<TestLeaf> leaf = new TestLeaf();
  Bytes bytes;
  // The value serves as an identity: the bound reference in the leaf's record and the key of the
  // sphere's record must match for the two to be linked.
  const void* sphereKey = reinterpret_cast<const void*>(0x5000);
  bytes.marker();
  bytes.objectPart(*leaf, true, "");
  qz::qzGenericTransformation<float> identity;
  // Writes two identity transformations: a 3x3 matrix with ones at entries 0, 4 and 8, a zero
  // translation, unit scales and three flag bytes.
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 9; ++i) bytes.f32(i % 4 == 0 ? 1.0f : 0.0f);
    for (int i = 0; i < 3; ++i) bytes.f32(0.0f);
    for (int i = 0; i < 3; ++i) bytes.f32(1.0f);
    bytes.u8(1).u8(1).u8(1);
  }
  bytes.u32(0).u8(0).u8(0).key(sphereKey).u32(0);  // mode, two bytes, bound, no states
  bytes.u32(0);                                      // no metadata
  bytes.key(nullptr).key(nullptr);                   // the leaf's buffers
  bytes.endRecord();
  bytes.beginRecord(qz::qzLegacySphereBV::TYPE.GetName(), true).key(sphereKey).str("").u32(0);
  // Centre (1,2,3) and radius 2. The cube around the sphere has half extents of 2, so the radius
  // expected below is sqrt(3 * 4) = sqrt(12).
  bytes.f32(1).f32(2).f32(3).f32(2).endRecord();

  qz::qzBaseStream reader;
  reader.SetVersion(qz::qzStreamVersion(6, 5));
  ASSERT_TRUE(reader.Load(bytes.data.data(), bytes.data.size()));
  auto* loaded = dynamic_cast<TestLeaf*>(reader.GetObjectAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_NEAR(loaded->getWorldBound().getRadius(), std::sqrt(12.0f), 1e-5f);
  EXPECT_EQ(loaded->getWorldBound().getCenter()[2], 3.0f);
}

/// A leaf that leaves its parent while the parent's pass is in it, as a
/// level-of-detail switch may.
class LeavingLeaf : public TestLeaf {
public:
  // Removal comes last because the parent may hold the only reference; nothing here touches the
  // leaf after it.
  void UpdateWorldBound() override {
    TestLeaf::UpdateWorldBound();
    if (auto* parent = static_cast<qzNode*>(editParent())) parent->removeChild(this);
  }
};

TEST(Node, AChildMayLeaveWhileAPassIsInIt) {
  for (const bool flags : {false, true}) {
    qzPointer<qzNode> node = new qzNode();
    node->attachChild(new LeavingLeaf());  // the node holds the only reference
    node->attachChild(new LeavingLeaf());
    if (flags) {
      // The flagged pass enters only what is marked, so the children are marked first; the full
      // pass needs no marks.
      node->setDirtyDown(true);
      node->UpdateGS_Flags();
    } else {
      node->UpdateGS(true);
    }
    // The first leaf leaves slot 0 and the second drops into it. The pass goes on to slot 1, which
    // no longer exists, so the second leaf is not updated and stays.
    EXPECT_EQ(node->getNbChildren(), 1) << flags;  // the second moved into the slot the first left
  }
}

} // namespace
} // namespace qztest
