/*
 * Checks how the updater flattens a tree of scene nodes into instances, source models, materials
 * and bounding volume hierarchies, and what it reuses from one update to the next. Most tests edit
 * the graph held by tFixture, call its update, which refreshes the world transforms before the
 * updater runs, and then read the flat records back. The updater's build counters tell a reused
 * hierarchy from a rebuilt one, which the records alone would not show. The request builders for
 * the buffers are registered once for the whole program, because some tests free CPU data.
 */
#include <qzSoftwareRenderer/qzGenericBVHWrapper.h>
#include <qzSoftwareRenderer/srGhostGeometrySelector.h>
#include <qzSoftwareRenderer/srStandardSceneHierarchyUpdater.h>

#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLODPolicy.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <gtest/gtest.h>

#include <bit>
#include <set>

namespace {

using qztest::tVec;

// The buffers' request builders, as library initialisation registers them,
// so that the tests can free CPU data the way the loader does.
class BufferRequestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::qzDynamicLoadingResource::CreateLoadPolicies();
    qz::qzVertexBuffer::RegisterRequests();
    qz::qzIndexBuffer::RegisterRequests();
  }
  void TearDown() override { qz::qzDynamicLoadingResource::ClearLoadPolicies(); }
};

// Registered while static objects are initialized, hence before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it; the variable exists for this side
// effect.
[[maybe_unused]] ::testing::Environment* const kBufferRequests =
    ::testing::AddGlobalTestEnvironment(new BufferRequestEnvironment);
using tInstance = sr::srSceneHierarchy::tInstanceData;

/// A grid of n x n quads in the z = 0 plane: 2 n^2 triangles over
/// (n + 1)^2 vertices, with normals.
qz::qzGeometry* gridGeometry(int n) {
  std::vector<tVec> positions;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) positions.push_back(tVec(float(x), float(y), 0.0f));
  std::vector<int> indices;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // v is the cell's corner with the smallest x and y, and a row holds n + 1 vertices. For n =
      // 2 the cell x = 1, y = 0 has v = 1 and yields the triangles 1, 2, 5 and 1, 5, 4, both
      // counter-clockwise seen from +z.
      const int v = y * (n + 1) + x;
      indices.insert(indices.end(), {v, v + 1, v + n + 2, v, v + n + 2, v + n + 1});
    }
  return new qz::qzGeometry(qztest::vertexBuffer(positions, {.normals = true}), qztest::indexBuffer(indices));
}

// A second geometry over the same two buffers, which the updater should serve with one source
// model. Transform and material state are not carried over.
qz::qzGeometry* sharing(const qz::qzGeometry& mesh) {
  return new qz::qzGeometry(mesh.getVertexBuffer().get(), mesh.getIndexBuffer().get());
}

// Changes the local transform; the world transform that the updater reads follows at the next
// UpdateGS.
void place(qz::qzSpatial& spatial, const tVec& translation) {
  spatial.editLocalTransform(true).SetTranslate(translation);
}

// The members are destroyed in reverse order, so the root, declared first, outlives the updater
// and the flat scenes that point into its geometries.
struct tFixture {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  sr::srStandardSceneHierarchyUpdater updater;
  sr::srSceneHierarchy main, ghost;
  std::vector<qz::qzRenderableSpatial*> visited;

  tFixture() { updater.setCurrentScene(root.get()); }
  // The root's reference keeps the geometry alive, so the returned pointer is good for as long as
  // the geometry stays attached.
  qz::qzGeometry* add(qz::qzGeometry* geometry, const tVec& at = tVec(0, 0, 0)) {
    place(*geometry, at);
    root->attachChild(geometry);
    return geometry;
  }
  // A failed ASSERT leaves this function but not the calling test. Without the ghost flag the
  // updater gets a null ghost scene. The visited list is expected to be replaced by each update,
  // not appended to.
  void update(bool withGhost = false) {
    root->UpdateGS(true);
    ASSERT_TRUE(updater.updateSceneHierarchy(main, withGhost ? &ghost : nullptr, &visited));
  }
};

/// The root box of the scene hierarchy holds every placed source model.
void expectSceneBoxesHoldInstances(const sr::srSceneHierarchy& flat) {
  ASSERT_NE(flat.getSceneBVH(), nullptr);
  const qzBBox& root = flat.getSceneBVH()->getNode(0).getBBox();
  for (std::uint32_t i = 0; i < flat.getNoInstances(); ++i) {
    const tInstance& instance = flat.getInstance(i);
    const auto& model = flat.getSrcModel(instance.srcModel);
    for (std::uint32_t v = 0; v < std::uint32_t(model.vertexBuffer->GetVertexQuantity()); ++v) {
      Wm4::Matrix4<float> m;
      instance.worldTransformation->GetHomogeneous(m);
      const tVec p = model.vertexBuffer->Position3(int(v));
      for (int a = 0; a < 3; ++a) {
        // Points are row vectors here, with the translation in the fourth row: the vertex (1, 2,
        // 0) moved by (10, 0, 0) lands at (11, 2, 0). The bounds are compared without a tolerance,
        // so the box must hold the rounded results too.
        const float world = p[0] * m(0, a) + p[1] * m(1, a) + p[2] * m(2, a) + m(3, a);
        EXPECT_LE(root.getMinPoint()[a], world);
        EXPECT_GE(root.getMaxPoint()[a], world);
      }
    }
  }
}

// A scene without instances still has a hierarchy whose node 0 is a leaf with no primitives and an
// empty box, so a reader can begin at the root without a special case.
void expectOneEmptyLeaf(const sr::srSceneHierarchy& flat) {
  ASSERT_NE(flat.getSceneBVH(), nullptr);
  ASSERT_GE(flat.getSceneBVH()->getNoNodes(), 1);
  EXPECT_TRUE(flat.getSceneBVH()->getNode(0).isLeaf());
  EXPECT_EQ(flat.getSceneBVH()->getNode(0).getNoPrimitives(), 0u);
  EXPECT_TRUE(flat.getSceneBVH()->getNode(0).getBBox().isEmpty());
}

// The reasons for leaving a mesh out differ in the visited list: one without normals or one that
// is culled is missing from it, while one whose vertex data is not in memory is still listed.
TEST(StandardUpdater, OnlyCPUResidentTriangleMeshesWithNormalsBecomeInstances) {
  tFixture f;
  auto* noNormals = f.add(new qz::qzGeometry(qztest::vertexBuffer({tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)}),
                                             qztest::indexBuffer({0, 1, 2})));
  f.update();
  EXPECT_EQ(f.main.getNoInstances(), 0u);
  EXPECT_TRUE(f.visited.empty());
  expectOneEmptyLeaf(f.main);

  auto* culled = f.add(gridGeometry(1));
  culled->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  auto* drawn = f.add(gridGeometry(2));
  f.update();
  ASSERT_EQ(f.main.getNoInstances(), 1u);
  EXPECT_EQ(f.visited, std::vector<qz::qzRenderableSpatial*>{drawn});
  (void)noNormals;

  // Vertex data not in memory: listed as visited, left out.
  qz::qzRendererInterface::DeleteCPUData(const_cast<qz::qzVertexBuffer*>(drawn->getVertexBuffer().get()), true);
  // Guards the test itself: if the data were still resident, the next update would rightly keep
  // the instance.
  ASSERT_FALSE(drawn->getVertexBuffer()->isCPUResident());
  f.update();
  EXPECT_EQ(f.main.getNoInstances(), 0u);
  EXPECT_EQ(f.visited.size(), 1u);
  EXPECT_EQ(f.main.getNoSrcModels(), 0u);
}

TEST(StandardUpdater, FlatSceneRecordsAndIdentifiers) {
  tFixture f;
  qz::qzGeometry* mesh = f.add(gridGeometry(3), tVec(10, 0, 0));
  qz::qzGeometry* copy = f.add(sharing(*mesh), tVec(0, 5, 0));
  mesh->setExcludedCutPlaneFlags(0x8001);
  f.update();
  ASSERT_EQ(f.main.getNoSrcModels(), 1u);
  ASSERT_EQ(f.main.getNoInstances(), 2u);
  ASSERT_EQ(f.main.getNoMaterials(), 1u);
  const auto& model = f.main.getSrcModel(0);
  EXPECT_EQ(model.vertexBuffer, mesh->getVertexBuffer().get());
  EXPECT_EQ(model.indexBuffer, mesh->getIndexBuffer().get());
  EXPECT_EQ(model.triangleMaterials, nullptr);
  EXPECT_EQ(model.triangleIdentifiers, nullptr);
  std::set<std::uint32_t> identifiers;
  for (std::uint32_t i = 0; i < 2; ++i) {
    const tInstance& instance = f.main.getInstance(i);
    EXPECT_EQ(instance.srcModel, 0u);
    // The low 30 bits are the index of the material, 0 here, and bit 30 is set beside it.
    EXPECT_EQ(instance.flags, 0x40000000u);
    identifiers.insert(instance.identifier);
    // The order of the instances is left open, so the object is looked up by its identifier before
    // its own values are compared.
    qz::qzObject* object = f.updater.getObjectFromId(instance.identifier);
    EXPECT_TRUE(object == mesh || object == copy);
    EXPECT_EQ(instance.excludedCutPlaneFlags, object == mesh ? 0x8001u : 0u);
    // The record points at the geometry's own transform instead of holding a copy, so it is valid
    // only while that geometry lives.
    EXPECT_EQ(instance.worldTransformation, &static_cast<qz::qzSpatial*>(object)->getWorldTransform());
  }
  // Identifiers start at 1. Both 0 and the first number past the end give null.
  EXPECT_EQ(identifiers, (std::set<std::uint32_t>{1, 2}));
  EXPECT_EQ(f.updater.getObjectFromId(0), nullptr);
  EXPECT_EQ(f.updater.getObjectFromId(3), nullptr);
  EXPECT_EQ(f.main.getMaterial(0).words[0], 0x80808080u);
  EXPECT_EQ(f.main.getMaterial(0).words[1], 0x64000000u);
  expectSceneBoxesHoldInstances(f.main);

  // Without a scene an update still succeeds: it empties the flat scene and drops the identifiers
  // handed out before.
  f.updater.setCurrentScene(nullptr);
  f.update();
  EXPECT_EQ(f.main.getNoInstances(), 0u);
  EXPECT_EQ(f.main.getNoSrcModels(), 0u);
  expectOneEmptyLeaf(f.main);
  EXPECT_EQ(f.updater.getObjectFromId(1), nullptr);
}

TEST(StandardUpdater, CornersNumberEachLeafsVerticesInCornerOrder) {
  {
    std::vector<tVec> positions(8, tVec(0, 0, 0));
    positions[3] = tVec(1, 0, 0);
    positions[7] = tVec(0, 1, 0);
    tFixture f;
    // Corner by corner, vertex 7 gets number 0, vertex 3 gets 1 and the repeated 7 gets 0 again.
    // The entry after the last corner holds the total, 2, and the remap leads from the numbers
    // back to 7 and 3. The six unused vertices get no number.
    f.add(new qz::qzGeometry(qztest::vertexBuffer(positions, {.normals = true}), qztest::indexBuffer({7, 3, 7})));
    f.update();
    ASSERT_EQ(f.main.getNoSrcModels(), 1u);
    const auto& model = f.main.getSrcModel(0);
    EXPECT_EQ(std::vector<std::uint32_t>(model.corners, model.corners + 4), (std::vector<std::uint32_t>{0, 1, 0, 2}));
    EXPECT_EQ(std::vector<std::uint32_t>(model.vertexRemap, model.vertexRemap + 2), (std::vector<std::uint32_t>{7, 3}));
  }
  // Many leaves: every corner maps back to its vertex, and each leaf's
  // numbers form the range that starts at its first corner.
  tFixture f;
  qz::qzGeometry* mesh = f.add(gridGeometry(12));
  f.update();
  const auto& model = f.main.getSrcModel(0);
  const qzGenericBVH& bvh = *model.triangleBVH;
  const std::int32_t* indices = mesh->getIndexBuffer()->getData();
  const std::uint32_t noTriangles = 2 * 12 * 12;
  ASSERT_EQ(bvh.getNoPrimitives(), int(noTriangles));
  std::uint32_t leaves = 0;
  for (int n = 0; n < bvh.getNoNodes(); ++n) {
    const qzGNode& node = bvh.getNode(unsigned(n));
    if (!node.isLeaf()) continue;
    ++leaves;
    const std::uint32_t start = node.getPrimStartIdx(), count = node.getNoPrimitives();
    // A leaf's first corner takes the next free number, so it is the lowest of that leaf. The end
    // is the first number of the following leaf or, for the last leaf, the total stored after all
    // corners.
    const std::uint32_t begin = model.corners[3 * start], end = model.corners[3 * (start + count)];
    for (std::uint32_t k = start; k < start + count; ++k)
      for (std::uint32_t c = 0; c < 3; ++c) {
        const std::uint32_t number = model.corners[3 * k + c];
        EXPECT_GE(number, begin);
        EXPECT_LT(number, end);
        // k counts triangles in the order of the hierarchy, while the index buffer keeps the
        // mesh's order; getPrimitive translates from one to the other.
        EXPECT_EQ(model.vertexRemap[number], std::uint32_t(indices[3 * bvh.getPrimitive(k) + c]));
      }
  }
  // With a single leaf the range check above would hold trivially.
  EXPECT_GT(leaves, 1u);
  // A vertex used by several leaves is numbered once in each, so the total may exceed the 169
  // vertices of the grid but cannot be below it.
  EXPECT_GE(model.corners[3 * noTriangles], 13u * 13u);
}

TEST(StandardUpdater, MovingOneOfTwoInstancesKeepsTheMeshHierarchy) {
  tFixture f;
  qz::qzGeometry* mesh = f.add(gridGeometry(4));
  qz::qzGeometry* copy = f.add(sharing(*mesh), tVec(0, 10, 0));
  f.update();
  ASSERT_EQ(f.main.getNoInstances(), 2u);
  const qzGenericBVH* meshBVH = f.main.getSrcModel(0).triangleBVH;
  const qzGenericBVH* sceneBVH = f.main.getSceneBVH();
  EXPECT_EQ(f.updater.getNoSourceModelBuilds(), 1u);
  EXPECT_EQ(f.updater.getNoSceneBuilds(), 1u);

  f.update(); // nothing changed
  EXPECT_EQ(f.updater.getNoSceneBuilds(), 1u);

  place(*copy, tVec(0, 30, 7));
  f.update();
  ASSERT_EQ(f.main.getNoInstances(), 2u);
  EXPECT_EQ(f.main.getSrcModel(0).triangleBVH, meshBVH);
  EXPECT_EQ(f.updater.getNoSourceModelBuilds(), 1u);
  EXPECT_EQ(f.updater.getNoSceneBuilds(), 2u);
  // The scene hierarchy is rebuilt inside the same object: the counter went up but the address
  // stayed. A kept pointer therefore remains valid while its nodes change.
  EXPECT_EQ(f.main.getSceneBVH(), sceneBVH);
  expectSceneBoxesHoldInstances(f.main);
  EXPECT_GE(f.main.getSceneBVH()->getNode(0).getBBox().getMaxPoint()[2], 7.0f);
}

// Materials are packed anew at each update, apart from the hierarchies, so an edited colour has to
// show up while both build counters stay at 1.
TEST(StandardUpdater, MaterialChangeAloneRebuildsNothing) {
  tFixture f;
  qz::qzGeometry* mesh = f.add(gridGeometry(2));
  qz::qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
  material->setDiffuse(Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
  material->setSpecular(Wm4::ColorRGB(0.2f, 0.4f, 0.6f));
  material->setSpecularLevel(0.5f);
  material->setShininess(40.0f);
  mesh->setMaterialState(material.get(), true);
  f.update();
  ASSERT_EQ(f.main.getNoMaterials(), 1u);
  // 255 * 0.5 = 127.5 truncates; strength 0.4 * 0.5 * 255 = 51; shininess 40 / 4.
  EXPECT_EQ(f.main.getMaterial(0).words[0], 0x33FF7F00u);
  EXPECT_EQ(f.main.getMaterial(0).words[1], 0x0A000000u);

  // The blue value 2.0 is clamped and packs as 255.
  material->setDiffuse(Wm4::ColorRGB(0.0f, 0.0f, 2.0f));
  // 3 / 4 truncates to 0, and with that code the strength byte is 0 as well, although specular
  // colour and level are unchanged.
  material->setShininess(3.0f); // code 0: no specular strength
  f.update();
  EXPECT_EQ(f.updater.getNoSceneBuilds(), 1u);
  EXPECT_EQ(f.updater.getNoSourceModelBuilds(), 1u);
  EXPECT_EQ(f.main.getMaterial(0).words[0], 0x000000FFu);
  EXPECT_EQ(f.main.getMaterial(0).words[1], 0u);

  // Distinct states get indices in first-seen order; a null one packs grey.
  qz::qzGeometry* plain = f.add(sharing(*mesh), tVec(5, 0, 0));
  (void)plain;
  f.update();
  ASSERT_EQ(f.main.getNoMaterials(), 2u);
  std::set<std::uint32_t> words;
  // The mask removes the bits above the material index. Collecting the words in a set keeps the
  // check independent of the order of the instances.
  for (std::uint32_t i = 0; i < 2; ++i) words.insert(f.main.getMaterial(f.main.getInstance(i).flags & 0x3FFFFFFF).words[0]);
  EXPECT_EQ(words, (std::set<std::uint32_t>{0x000000FFu, 0x80808080u}));
}

struct tEverything : sr::srGhostGeometrySelector {
  bool isGhostGeometry(const qz::qzGeometry&) override { return true; }
};

TEST(StandardUpdater, GhostSelectorSendsInstancesToTheGhostScene) {
  tFixture f;
  tEverything everything;
  f.updater.setGhostGeometrySelector(&everything);
  qz::qzGeometry* mesh = f.add(gridGeometry(2));
  f.add(sharing(*mesh), tVec(3, 0, 0));
  f.update(true);
  EXPECT_EQ(f.main.getNoInstances(), 0u);
  expectOneEmptyLeaf(f.main);
  ASSERT_EQ(f.ghost.getNoInstances(), 2u);
  // Both flat scenes have equally long model and material tables, even though the main one has no
  // instance that uses them.
  EXPECT_EQ(f.ghost.getNoSrcModels(), f.main.getNoSrcModels());
  EXPECT_EQ(f.ghost.getNoMaterials(), f.main.getNoMaterials());
  expectSceneBoxesHoldInstances(f.ghost);

  // With no ghost scene to receive it, a geometry the selector picks must stay in the main scene
  // and not disappear.
  tFixture alone;
  alone.updater.setGhostGeometrySelector(&everything);
  alone.add(gridGeometry(2));
  alone.update(false);
  EXPECT_EQ(alone.main.getNoInstances(), 1u);
  EXPECT_EQ(alone.main.getSceneBVH()->getNoPrimitives(), 1);
}

// Turning the ghost layer on or off moves instances between the flat scenes
// without changing the instance set: the scene hierarchies must follow, or
// the main one would name instances the main flat scene no longer has.
TEST(StandardUpdater, SwitchingTheGhostSceneRebuildsTheSceneHierarchies) {
  tFixture f;
  tEverything everything;
  f.updater.setGhostGeometrySelector(&everything);
  qz::qzGeometry* mesh = f.add(gridGeometry(2));
  f.add(sharing(*mesh), tVec(3, 0, 0));
  // The sequence covers switching on as well as off. The main scene should hold 2, 0 and 2
  // instances, and its hierarchy must have as many primitives each time.
  for (const bool withGhost : {false, true, false}) {
    f.update(withGhost);
    EXPECT_EQ(std::uint32_t(f.main.getSceneBVH()->getNoPrimitives()), f.main.getNoInstances()) << withGhost;
    if (withGhost) {
      EXPECT_EQ(f.ghost.getSceneBVH()->getNoPrimitives(), 2);
    }
  }
}

// The index data may be freed once the source model holds its corners: the
// object must not vanish at the next update.
TEST(StandardUpdater, FreedIndexDataKeepsAnExistingSourceModel) {
  tFixture f;
  qz::qzGeometry* mesh = f.add(gridGeometry(3));
  f.update();
  ASSERT_EQ(f.main.getNoInstances(), 1u);
  auto* indices = const_cast<qz::qzIndexBuffer*>(mesh->getIndexBuffer().get());
  qz::qzRendererInterface::DeleteCPUData(indices, true);
  ASSERT_FALSE(indices->isCPUResident());
  // The second round catches a source model that survives the first update after the data is freed
  // but is dropped at its end.
  for (int i = 0; i < 2; ++i) {
    f.update();
    EXPECT_EQ(f.main.getNoInstances(), 1u) << "update " << i;
    EXPECT_EQ(f.main.getNoSrcModels(), 1u);
  }
  EXPECT_EQ(f.updater.getNoSourceModelBuilds(), 1u);
  // A new buffer pair still needs its index data in memory.
  qz::qzGeometry* other = f.add(new qz::qzGeometry(const_cast<qz::qzVertexBuffer*>(mesh->getVertexBuffer().get()),
                                                   qztest::indexBuffer({0, 1, 2})));
  qz::qzRendererInterface::DeleteCPUData(const_cast<qz::qzIndexBuffer*>(other->getIndexBuffer().get()), true);
  f.update();
  EXPECT_EQ(f.main.getNoInstances(), 1u);
  // The new geometry is visited although its index data is gone; it just gets no instance.
  EXPECT_EQ(f.visited.size(), 2u);
}

// Two placements whose 32-bit hashes are equal stay two instances.
TEST(StandardUpdater, PlacementsWithEqualHashesStayApart) {
  tFixture f;
  qz::qzGeometry* first = f.add(gridGeometry(2), tVec(1, 2, 3));
  qz::qzGeometry* second = f.add(sharing(*first));
  f.root->UpdateGS(true);
  const std::uint32_t target = sr::srStandardSceneHierarchyUpdater::TransformHash(first->getWorldTransform());
  // h = (h11 ^ x) * A + C for the last entry x (translation z): solve for x.
  std::uint32_t inverse = 1103515245u;
  // Newton's iteration for the inverse modulo 2^32. An odd number is its own inverse in the low 3
  // bits and each step doubles the correct bits, 6, 12, 24, 48, so five steps are more than
  // enough. Unsigned arithmetic wraps as needed.
  for (int i = 0; i < 5; ++i) inverse *= 2 - 1103515245u * inverse;
  bool collided = false;
  for (int attempt = 0; attempt < 1000 && !collided; ++attempt) {
    place(*second, tVec(float(attempt) + 0.25f, 0, 0));
    f.root->UpdateGS(true);
    Wm4::Matrix4<float> m;
    second->getWorldTransform().GetHomogeneous(m);
    const float* e = m;
    std::uint32_t h = 0;
    // Hashes the eleven entries that precede the z translation, which is e[14]. Indices 3, 7 and
    // 11 are skipped, as they are the constant fourth column.
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13}) h = (h ^ std::bit_cast<std::uint32_t>(e[k])) * 1103515245u + 12345u;
    // Undoes the last hash step: subtract C, multiply by the inverse of A, then xor with h to get
    // the bits that z must have.
    const float z = std::bit_cast<float>(h ^ ((target - 12345u) * inverse));
    // The solved bits can be an infinity or a NaN, which is no usable position. The next attempt
    // moves x by 1 and so gets other bits.
    if (!std::isfinite(z)) continue;
    place(*second, tVec(float(attempt) + 0.25f, 0, z));
    f.root->UpdateGS(true);
    collided = sr::srStandardSceneHierarchyUpdater::TransformHash(second->getWorldTransform()) == target;
  }
  // Without a real collision the checks below would pass without testing anything.
  ASSERT_TRUE(collided);
  f.update();
  ASSERT_EQ(f.main.getNoInstances(), 2u);
  EXPECT_NE(f.main.getInstance(0).worldTransformation, f.main.getInstance(1).worldTransformation);
  f.update(); // both still matched: no rebuild
  EXPECT_EQ(f.main.getNoInstances(), 2u);
  EXPECT_EQ(f.updater.getNoSceneBuilds(), 1u);
}

// A mesh naming a vertex it lacks is left out, not read out of bounds.
TEST(StandardUpdater, BadIndicesLeaveTheGeometryOut) {
  struct Case {
    std::vector<int> indices;
    bool drawn;
  };
  // The mesh has vertices 0 to 2. The cases are one index just past the end, a negative one, a bad
  // one in the second triangle behind a good first one, and no triangles at all.
  for (const Case& c : {Case{{0, 1, 2}, true}, Case{{0, 1, 3}, false}, Case{{0, 1, -1}, false},
                        Case{{0, 1, 2, 2, 1, 9}, false}, Case{{}, false}}) {
    tFixture f;
    f.add(new qz::qzGeometry(qztest::vertexBuffer({tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)}, {.normals = true}),
                             qztest::indexBuffer(c.indices)));
    qz::qzGeometry* good = f.add(gridGeometry(1), tVec(4, 0, 0));
    // The second update makes sure that a rejected mesh is not accepted later from what the first
    // one remembered.
    for (int i = 0; i < 2; ++i) {
      f.update();
      EXPECT_EQ(f.main.getNoInstances(), c.drawn ? 2u : 1u) << c.indices.size();
      EXPECT_EQ(f.visited.size(), 2u);
      for (std::uint32_t k = 0; k < f.main.getNoInstances(); ++k)
        EXPECT_LT(f.main.getInstance(k).srcModel, f.main.getNoSrcModels());
    }
    if (!c.drawn) {
      EXPECT_EQ(f.updater.getObjectFromId(f.main.getInstance(0).identifier), good);
    }
  }
}

TEST(StandardUpdater, SixteenBitIndicesAreRead) {
  tFixture f;
  f.add(new qz::qzGeometry(qztest::vertexBuffer({tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)}, {.normals = true}),
                           qztest::indexBuffer({2, 1, 0}, false)));
  f.update();
  ASSERT_EQ(f.main.getNoInstances(), 1u);
  const auto& model = f.main.getSrcModel(0);
  // The reversed indices show the element size: taken as 32-bit values on a little-endian machine,
  // 2 and 1 would merge into 65538, far beyond the three vertices.
  EXPECT_EQ(std::vector<std::uint32_t>(model.vertexRemap, model.vertexRemap + 3), (std::vector<std::uint32_t>{2, 1, 0}));
}

// Picks the child with the highest index, so the node must have at least one child.
struct tCoarsest : qz::qzLODPolicy {
  qz::qzSpatial* selectItem(const qz::qzLODNode& node, const qz::qzCamera*) const override {
    return node.getChild(node.getNbChildren() - 1);
  }
};

TEST(StandardUpdater, LevelOfDetailNodesShowThePolicysChoiceOnly) {
  tFixture f;
  qz::qzPointer<qz::qzLODNode> lod = new qz::qzLODNode();
  qz::qzGeometry* fine = gridGeometry(4);
  qz::qzGeometry* coarse = gridGeometry(1);
  lod->attachLODChild(0, fine);
  lod->attachLODChild(1, coarse);
  f.root->attachChild(lod.get());
  f.update();
  EXPECT_EQ(f.main.getNoInstances(), 0u) << "no policy: nothing shown";
  EXPECT_TRUE(f.visited.empty());

  tCoarsest policy;
  f.updater.setLODPolicy(&policy);
  f.update();
  ASSERT_EQ(f.main.getNoInstances(), 1u);
  EXPECT_EQ(f.main.getSrcModel(0).vertexBuffer, coarse->getVertexBuffer().get());
  EXPECT_EQ(f.visited, std::vector<qz::qzRenderableSpatial*>{coarse});
}

// A mesh removed from the scene may free its buffers, and new buffers may
// then be allocated at the same addresses: they must not be matched to the
// old source model, whose corners were checked against the old vertices.
TEST(StandardUpdater, NewBuffersAtFreedAddressesGetTheirOwnSourceModel) {
  tFixture f;
  qz::qzGeometry* large = f.add(gridGeometry(4));
  f.update();
  ASSERT_EQ(f.main.getNoSrcModels(), 1u);
  // The allocator decides whether the small mesh gets the freed addresses. The checks hold in both
  // cases: exactly one more build, and a remap that stays within the new vertices.
  const std::uint64_t builds = f.updater.getNoSourceModelBuilds();
  ASSERT_TRUE(f.root->removeChild(large)); // the last reference: mesh and buffers go
  qz::qzGeometry* small = f.add(gridGeometry(1));
  f.update();
  ASSERT_EQ(f.main.getNoSrcModels(), 1u);
  EXPECT_EQ(f.updater.getNoSourceModelBuilds(), builds + 1);
  const auto& model = f.main.getSrcModel(0);
  EXPECT_EQ(model.vertexBuffer, small->getVertexBuffer().get());
  const std::uint32_t noCorners = 3 * std::uint32_t(small->getIndexBuffer()->GetIndexQuantity() / 3);
  // The grid has 6 indices, so the entry after its 6 corners holds how many remap entries may be
  // read.
  const std::uint32_t noRemapped = model.corners[noCorners];
  for (std::uint32_t i = 0; i < noRemapped; ++i)
    EXPECT_LT(model.vertexRemap[i], std::uint32_t(small->getVertexBuffer()->GetVertexQuantity()));
}

// Its remaps are read in place, and a buffer edited in place keeps its
// address: a position table left in either flat scene, even one naming the
// records' very remap and buffer, must not outlive the update.
TEST(StandardUpdater, AnUpdateLeavesNoPositionTables) {
  tFixture f;
  f.add(gridGeometry(2));
  f.update(true);
  ASSERT_EQ(f.main.getNoSrcModels(), 1u);
  const float stale[3] = {0, 0, 0};
  // The entry names the current remap and buffer, so a comparison of those two pointers would
  // accept it; the check before the update proves that it is accepted.
  const sr::srSceneHierarchy::tSrcModelPositions entry{f.main.getSrcModel(0).vertexRemap,
                                                       f.main.getSrcModel(0).vertexBuffer, stale};
  f.main.editSrcModelPositions().assign(1, entry);
  f.ghost.editSrcModelPositions().assign(1, entry);
  ASSERT_EQ(f.main.getSrcModelPositions(0), stale);
  f.update(true);
  ASSERT_EQ(f.main.getNoSrcModels(), 1u);
  EXPECT_EQ(f.main.getSrcModelPositions(0), nullptr);
  EXPECT_TRUE(f.ghost.editSrcModelPositions().empty());
}

TEST(BVHWrapper, IsACountedObjectOfItsOwnType) {
  // The counted pointer owns the wrapper and releases it at the end of the test.
  qz::qzPointer<qzGenericBVHWrapper> wrapper = new qzGenericBVHWrapper();
  EXPECT_STREQ(wrapper->GetType().GetName(), ".qzGenericBVHWrapper");
  EXPECT_TRUE(wrapper->IsDerived(qz::qzObject::TYPE));
  EXPECT_EQ(wrapper->GetControllerQuantity(), 0);
  EXPECT_EQ(wrapper->GetName(), "");
}

} // namespace
