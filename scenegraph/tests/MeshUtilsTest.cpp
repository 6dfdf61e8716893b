/*
 * These tests run the mesh helpers on tiny hand-built geometry whose results can be worked out on
 * paper: tangents and normals, vertex copying and baking, face removal, default materials, and
 * walks over a scene graph. The frame and vertex tests build a buffer, wrap it in a geometry, call
 * one helper and read the same buffer or the returned one back. The walk tests share the scene
 * built by WalkScene, a fresh one for each test, and change its flags, textures and children as
 * they go. Within a test the order of steps therefore matters, since later checks see what earlier
 * calls left behind.
 */
#include "GeometryTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTextureState.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qztest {
namespace {

using qz::qzGeometry;
using qz::qzMeshUtils;
using qz::qzNode;
using qz::qzPointer;
using qz::qzSpatial;

// Splits each quad a, b, c, d into the triangles a, b, c and a, c, d. Both keep the quad's
// winding, so the two halves face the same way, which the cube normal test depends on.
std::vector<int> cubeTriangles() {
  std::vector<int> triangles;
  const std::vector<int> quads = cubeQuads();
  for (std::size_t q = 0; q < quads.size(); q += 4)
    for (int k : {0, 1, 2, 0, 2, 3}) triangles.push_back(quads[q + std::size_t(k)]);
  return triangles;
}

// ------------------------------------------------------------------ frames

TEST(MeshUtilsFrames, TangentSpaceFailuresLeaveTheMeshAndSayWhy) {
  // One failing call: the vertex layout, the texture unit asked for, and the status and log
  // message expected back. Each row breaks a single requirement, so a wrong status points at one
  // check.
  struct Case {
    qz::qzAttributes layout;
    int unit;
    int status;
    const char* message;
  };
  const auto layout = [](int normals, int tangents, int uvChannels) {
    qz::qzAttributes a;
    a.SetPositionChannels(3);
    a.SetNormalChannels(normals);
    a.SetTangentChannels(tangents);
    if (uvChannels) a.SetTCoordChannels(0, uvChannels);
    return a;
  };
  // Positions are three wide in every row, so in the second row the two-wide normal alone brings
  // status 2. A three-wide texture coordinate counts as missing, just like a unit that was never
  // set up, and both give status 3. A four-wide tangent is not accepted in place of a three-wide
  // one and gives status 4.
  const Case cases[] = {
      {layout(3, 0, 2), 0, 1, "Cannot process TBN space because the mesh has no tangent channel"},
      {layout(2, 3, 2), 0, 2, "Cannot process TBN space because the mesh has neither positions nor normals"},
      {layout(3, 3, 2), 1, 3, "Cannot process TBN space because the mesh has no texture coordinate for unit1"},
      {layout(3, 3, 3), 0, 3, "Cannot process TBN space because the mesh has no texture coordinate for unit0"},
      {layout(3, 4, 2), 0, 4, "Cannot process TBN space because the mesh has no allocated tangent channel"},
  };
  for (const Case& c : cases) {
    auto* vertices = new qz::qzVertexBuffer(c.layout, 3);
    const qzPointer<qzGeometry> mesh(new qzGeometry(vertices, indexBuffer({0, 1, 2})));
    // The buffer is not filled first: whatever bytes it holds now are the reference, and the
    // comparison at the end of the loop shows that a failed call wrote none of them.
    const std::vector<std::byte> before(vertices->getDataByte(), vertices->getDataByte() + vertices->GetChannelQuantityByte());
    LogCapture log;
    // No row expects -1, so a matching status proves that the call itself set it.
    int status = -1;
    EXPECT_FALSE(qzMeshUtils::CreateTangentSpaceUsingTCoord(*mesh, c.unit, status));
    EXPECT_EQ(status, c.status);
    // This has to stop the test on failure, because the next checks index the first log line.
    ASSERT_EQ(log.lines().size(), 1u) << c.message;
    EXPECT_EQ(log.lines()[0].message, c.message);
    EXPECT_EQ(log.lines()[0].type, qz::DEBUG);
    EXPECT_EQ(log.lines()[0].qualifier, "");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vertices->getDataByte()));
  }
}

// Two triangles of a square with u along x; a third, degenerate in its
// coordinates, shares vertex 0 after them and must not change it.
TEST(MeshUtilsFrames, TangentsComeFromTheFirstTriangleThatGivesOne) {
  // Bitangents are optional: the call must succeed and give the same tangents whether or not the
  // layout has room for them.
  for (const bool withBitangents : {true, false}) {
    qz::qzAttributes layout = attributes({true, withBitangents, 0});
    layout.SetTangentChannels(3);
    auto* vertices = new qz::qzVertexBuffer(layout, 5);
    // From p0 to p1 the position moves by (2, 0, 0) while u grows by 1 and v stays, which gives a
    // raw tangent of (2, 0, 0). The second triangle gives the same. The expected value is (1, 0,
    // 0), so the stored tangents are unit length.
    const tVec p[5] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {5, 5, 5}};
    const tUV uv[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
      vertices->Position3(i) = p[i];
      vertices->TCoord2(0, i) = uv[i];
    }
    for (int i = 0; i < 5; ++i) vertices->Normal3(i) = tVec(0, 0, 1);
    // In the last triangle, vertices 4 and 0 have the same coordinates (0, 0), so its mapping has
    // no area and yields no tangent. Vertices 0 and 1 keep what the first triangle gave them,
    // while vertex 4 belongs to no other triangle and ends at zero.
    const qzPointer<qzGeometry> mesh(new qzGeometry(vertices, indexBuffer({0, 1, 2, 0, 2, 3, 4, 0, 1})));
    int status = -1;
    ASSERT_TRUE(qzMeshUtils::CreateTangentSpaceUsingTCoord(*mesh, 0, status));
    EXPECT_EQ(status, 0);
    for (int i = 0; i < 4; ++i) expectNear(vertices->Tangent3(i), tVec(1, 0, 0));
    expectNear(vertices->Tangent3(4), tVec(0, 0, 0)); // its triangle's mapping is degenerate
    // v grows along y, and the normal +Z crossed with the tangent +X is also +Y, so both ways of
    // reasoning lead to this value.
    if (withBitangents) expectNear(vertices->Bitangent3(1), tVec(0, 1, 0));
  }
  // The corner tangent: u along p0->p1 with v constant gives d1 / du1.
  expectNear(qz::qzTriangles::ComputeTangent(tVec(0, 0, 0), tUV(0, 0), tVec(4, 0, 0), tUV(2, 0), tVec(0, 1, 0), tUV(0, 1)),
             tVec(2, 0, 0));
  // All three coordinates are equal, so the differences to divide by are zero. The function must
  // answer with a zero vector, not with infinities or NaN. The call above also shows that the
  // result is not normalised: (4, 0, 0) over a u step of 2 stays (2, 0, 0).
  expectNear(qz::qzTriangles::ComputeTangent(tVec(0, 0, 0), tUV(1, 1), tVec(4, 0, 0), tUV(1, 1), tVec(0, 1, 0), tUV(1, 1)),
             tVec(0, 0, 0));
}

// At a cube corner three faces meet at 90 degrees each. Depending on the diagonal, a face touches
// the corner with one triangle of 90 degrees or two of 45, and weighting by angle makes both count
// the same. The sum then lies on the cube's diagonal: corner (1, 0, 1) gives (1, -1, 1) divided by
// the square root of 3. Counting triangles equally would tilt it towards the split faces.
TEST(MeshUtilsFrames, AngleWeightedNormals) {
  const float third = 1.0f / std::sqrt(3.0f);
  const qzPointer<qzGeometry> cube(new qzGeometry(vertexBuffer(cubeCorners(), {true}), indexBuffer(cubeTriangles())));
  qzMeshUtils::RecomputeNormals(*cube);
  const std::vector<tVec> corners = cubeCorners();
  for (int i = 0; i < 8; ++i) {
    const tVec c = corners[std::size_t(i)];
    expectNear(cube->getVertexBuffer()->Normal3(i), third * tVec(2 * c[0] - 1, 2 * c[1] - 1, 2 * c[2] - 1));
  }
  // A flat square, and a zero-area triangle that adds nothing to vertex 4.
  const qzPointer<qzGeometry> square(new qzGeometry(
      vertexBuffer({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 3, 3}}, {true}), indexBuffer({0, 1, 2, 0, 2, 3, 4, 4, 4})));
  qzMeshUtils::RecomputeNormals(*square);
  for (int i = 0; i < 4; ++i) expectNear(square->getVertexBuffer()->Normal3(i), tVec(0, 0, 1));
  // An exact comparison, so a NaN from normalising a zero-length sum would fail here.
  EXPECT_EQ(square->getVertexBuffer()->Normal3(4), tVec(0, 0, 0));
}

// ------------------------------------------------------------------ vertices

TEST(MeshUtilsVertices, CopyBakeSphereAndFaces) {
  // Three layouts that differ only in colour: four channels, three channels and none. Copying
  // between them shows how a mismatch is handled.
  qz::qzAttributes four, three, none;
  for (qz::qzAttributes* a : {&four, &three, &none}) a->SetPositionChannels(3);
  four.SetColorChannels(0, 4);
  three.SetColorChannels(0, 3);
  const qzPointer<qz::qzVertexBuffer> source(new qz::qzVertexBuffer(four, 1)), target(new qz::qzVertexBuffer(three, 2)),
      plain(new qz::qzVertexBuffer(none, 1));
  source->Color4(0, 0) = Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
  // Copies vertex 0 of the source to vertex 1 of the target. The target has no room for alpha, so
  // 0.4 is dropped and the other three values arrive unchanged.
  EXPECT_TRUE(qzMeshUtils::CopyVertexData(source, target, 0, 1));
  EXPECT_EQ(target->Color3(0, 1), Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
  // A target without colours is no error, the copy just leaves them out. The two calls after it
  // must fail: index 2 is one past the end of a two-vertex target, and a null source has nothing
  // to read.
  EXPECT_TRUE(qzMeshUtils::CopyVertexData(source, plain, 0, 0));
  EXPECT_FALSE(qzMeshUtils::CopyVertexData(source, target, 0, 2));
  EXPECT_FALSE(qzMeshUtils::CopyVertexData(nullptr, target, 0, 0));

  qzPointer<qzNode> parent = new qzNode();
  parent->editLocalTransform(true).SetScale(tVec(2, 1, 1));
  qz::qzVertexBuffer* vertices = vertexBuffer({{1, 1, 1}, {0, 0, 0}, {0, 1, 0}}, {true});
  vertices->Normal3(0) = tVec(1, 1, 0);
  qzPointer<qzGeometry> mesh(new qzGeometry(vertices, indexBuffer({0, 1, 2})));
  parent->attachChild(mesh);
  // Editing the parent changes only its local transform. The update carries it down to the mesh,
  // so it has to run after each edit and before each bake.
  parent->UpdateGS(true);
  const qzPointer<qz::qzVertexBuffer> baked(qzMeshUtils::CreateBakedVBuffer(*mesh));
  expectNear(baked->Position3(0), tVec(2, 1, 1));
  // Normals take the inverse of the scale: (1, 1, 0) under a scale of 2 in x becomes (0.5, 1, 0),
  // which is then divided by its length, the square root of 1.25. Scaling it like a position would
  // tilt it off the surface.
  expectNear(baked->Normal3(0), tVec(0.5f, 1, 0) / std::sqrt(1.25f));
  EXPECT_EQ(baked->Normal3(1), tVec(0, 0, 0)); // zero stays zero
  // With an identity transform the bake must still return a separate buffer, but byte for byte
  // equal. The normal (1, 1, 0) is not of unit length, so this also shows that nothing is
  // renormalised in that case.
  parent->editLocalTransform(true).MakeIdentity();
  parent->UpdateGS(true);
  const qzPointer<qz::qzVertexBuffer> copy(qzMeshUtils::CreateBakedVBuffer(*mesh));
  ASSERT_NE(copy.get(), vertices);
  EXPECT_TRUE(copy->GetAttributes() == vertices->GetAttributes());
  // The sizes must match before the bytes are compared, or the comparison could run past the end
  // of the original.
  ASSERT_EQ(copy->GetChannelQuantityByte(), vertices->GetChannelQuantityByte());
  EXPECT_TRUE(std::equal(copy->getDataByte(), copy->getDataByte() + copy->GetChannelQuantityByte(),
                         vertices->getDataByte()));

  const qzPointer<qz::qzVertexBuffer> pair(vertexBuffer({{0, 0, 0}, {2, 0, 0}}));
  // The centre is the mean of the points, (1, 0, 0), and the radius the distance to the farthest
  // one, here 1. With no points at all the radius must be 0.
  const Wm4::Sphere3<float> sphere = qzMeshUtils::ComputeSphereAverageFromData(*pair);
  EXPECT_EQ(sphere.Center, tVec(1, 0, 0));
  EXPECT_EQ(sphere.Radius, 1.0f);
  const qzPointer<qz::qzVertexBuffer> none0(vertexBuffer({}));
  EXPECT_EQ(qzMeshUtils::ComputeSphereAverageFromData(*none0).Radius, 0.0f);

  const qzPointer<qzGeometry> faces(new qzGeometry(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 2, 2, 1, 0, 1, 2, 0})));
  qzMeshUtils::RemoveFace(faces, 3); // not a face: nothing
  // The argument counts faces, not indices. Removing face 0 drops the first three indices and
  // closes the gap, so the old face 1 becomes face 0. The later removal of face 1 thus takes 1, 2,
  // 0 and leaves 2, 1, 0.
  qzMeshUtils::RemoveFace(faces, 0);
  ASSERT_EQ(faces->getIndexBuffer()->GetIndexQuantity(), 6);
  const std::vector<int> left{2, 1, 0, 1, 2, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*faces->getIndexBuffer())[i], left[std::size_t(i)]);
  qzMeshUtils::RemoveFace(faces, 1);
  EXPECT_EQ(faces->getIndexBuffer()->GetIndexQuantity(), 3);
  EXPECT_EQ((*faces->getIndexBuffer())[0], 2);
}

// One user byte makes 25-byte records: the floats of every other vertex lie
// at odd addresses (the undefined-behaviour sanitizer checks the accesses).
TEST(MeshUtilsVertices, BakingRecordsWithTrailingUserBytes) {
  qz::qzAttributes layout = attributes({.normals = true});
  layout.SetUserByteChannels(0, 1);
  auto* vertices = new qz::qzVertexBuffer(layout, 2);
  // Twelve bytes of position, twelve of normal and one user byte. The offsets below are written
  // with 25, so the test stops if the layout differs.
  ASSERT_EQ(vertices->GetVertexSizeByte(), 25);
  const int normalAt = layout.GetNormalOffsetByte();
  const tVec positions[2] = {{1, 1, 1}, {0, 2, 0}}, normals[2] = {{1, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 2; ++i) {
    // The values go in and come out through memcpy, since binding a tVec reference to the
    // misaligned second record would itself be undefined behaviour and hide what is being tested.
    std::memcpy(vertices->getDataByte() + 25 * i, &positions[i], sizeof(tVec));
    std::memcpy(vertices->getDataByte() + 25 * i + normalAt, &normals[i], sizeof(tVec));
  }
  qzPointer<qzNode> parent = new qzNode();
  parent->editLocalTransform(true).SetScale(tVec(2, 1, 1));
  qzPointer<qzGeometry> mesh(new qzGeometry(vertices, indexBuffer({0, 1, 1})));
  parent->attachChild(mesh);
  parent->UpdateGS(true);
  const qzPointer<qz::qzVertexBuffer> baked(qzMeshUtils::CreateBakedVBuffer(*mesh));
  ASSERT_EQ(baked->GetVertexSizeByte(), 25);
  const tVec bakedPositions[2] = {{2, 1, 1}, {0, 2, 0}};
  // The second normal points along z and the second position has x = 0, so the scale in x leaves
  // both as they were; only the first record changes.
  const tVec bakedNormals[2] = {tVec(0.5f, 1, 0) / std::sqrt(1.25f), {0, 0, 1}};
  for (int i = 0; i < 2; ++i) {
    tVec position, normal;
    std::memcpy(&position, baked->getDataByte() + 25 * i, sizeof(tVec));
    std::memcpy(&normal, baked->getDataByte() + 25 * i + normalAt, sizeof(tVec));
    expectNear(position, bakedPositions[i]);
    expectNear(normal, bakedNormals[i]);
  }
}

TEST(MeshUtilsVertices, DefaultMaterialsAndTheErrorColours) {
  const qzPointer<qzGeometry> bare(new qzGeometry(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 2})));
  const qzPointer<qzGeometry> painted(new qzGeometry(vertexBuffer({{0, 0, 0}}), indexBuffer({})));
  auto* own = new qz::qzMaterialState();
  painted->setMaterialState(own, false);
  std::vector<qz::qzTriMesh*> meshes{bare.get(), painted.get()};
  // Only the mesh without a material gets the grey default. The other must keep the very same
  // state object, which the pointer comparison below checks.
  qzMeshUtils::SetDefaultMaterialState(&meshes);
  ASSERT_TRUE(bare->getMaterialState());
  EXPECT_EQ(bare->getMaterialState()->getDiffuse(), Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
  EXPECT_NE(bare->getDirtinessFlags() & 0x1000u, 0u);
  EXPECT_EQ(painted->getMaterialState(), own);

  // Against the plane z = 0 (normal +Z): vertices in front and one behind.
  const qzPointer<qzGeometry> mesh(new qzGeometry(vertexBuffer({{0, 0, 2}, {0, 0, 0.5f}, {0, 0, -1}}, {true}),
                                                  indexBuffer({0, 1, 2})));
  qzMeshUtils::ComputeError(*mesh, *bare);
  // Fetched after the call, because the mesh's buffer is now expected to have a three-channel
  // colour set. The vertex count and positions must survive that change of layout.
  const qz::qzVertexBuffer& coloured = *mesh->getVertexBuffer();
  EXPECT_EQ(coloured.GetAttributes().GetColorChannels(0), 3);
  EXPECT_EQ(coloured.GetVertexQuantity(), 3);
  expectNear(coloured.Position3(2), tVec(0, 0, -1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(coloured.Color3(0, i), Wm4::ColorRGB(0, 1, 0)) << i;
}

// ------------------------------------------------------------------ walks

// root: a (ignored) with a mesh below, b (always culled) with a mesh, c a
// named mesh, and a level-of-detail node whose level 2 holds node d with a
// mesh below.
struct WalkScene {
  WalkScene() {
    root->attachChild(a);
    a->attachChild(meshA);
    root->attachChild(b);
    b->attachChild(meshB);
    root->attachChild(meshC);
    root->attachChild(lod);
    // The node goes in at level 2 while levels 0 and 1 stay empty, so walks must cope with empty
    // slots and level lookups have a non-zero answer to find.
    lod->attachLODChild(2, d);
    d->attachChild(meshD);
    meshC->SetName("wheel");
    // Two meshes share a name, one of them below the culled node, so a lookup shows both that
    // duplicates are all returned and that culling does not hide them.
    meshB->SetName("wheel");
    a->forceIgnore(true, false, false);
    b->setCullingMode(qzSpatial::CULL_ALWAYS);
    // Comes last, when the tree is complete, so that transforms and world bounds cover every
    // child. The bounding box check in the last test reads such a bound.
    root->UpdateGS(true);
  }
  static qzGeometry* mesh() { return new qzGeometry(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 2})); }
  // These initialisers run before the constructor body, which can therefore attach the nodes and
  // meshes straight away.
  qzPointer<qzNode> root = new qzNode(), a = new qzNode(), b = new qzNode(), d = new qzNode();
  qzPointer<qz::qzLODNode> lod = new qz::qzLODNode();
  qzPointer<qzGeometry> meshA = mesh(), meshB = mesh(), meshC = mesh(), meshD = mesh();
};

TEST(MeshUtilsWalks, CollectingWalksAndNameLookups) {
  WalkScene s;
  // The list starts with a mesh that the walk must not find, which shows that GetMeshes empties
  // its output first. With false as the last argument the ignored branch is skipped, but the
  // culled one is entered.
  std::vector<qzGeometry*> geometries{s.meshA};
  qzMeshUtils::GetMeshes(geometries, s.root, false);
  EXPECT_EQ(geometries, (std::vector<qzGeometry*>{s.meshB, s.meshC, s.meshD}));
  std::vector<qzSpatial*> spatials;
  qzMeshUtils::GetMeshes(spatials, s.root, true);
  // The nine are the root, the nodes a, b and d, the level-of-detail node and the four meshes;
  // passing true takes in the ignored branch as well.
  EXPECT_EQ(spatials.size(), 9u); // the empty level slots are not spatials
  EXPECT_EQ(spatials[0], s.root.get());
  s.root->forceIgnore(true, false, false);
  qzMeshUtils::GetMeshes(geometries, s.root, false);
  EXPECT_TRUE(geometries.empty());
  std::vector<qz::qzTriMesh*> meshes;
  qzMeshUtils::GetMeshes(meshes, s.root, true);
  EXPECT_EQ(meshes.size(), 4u);
  // Undone here because the lookups below start at the root and pass false again.
  s.root->forceIgnore(false, false, false);

  // Unlike GetMeshes, the name lookup appends: the entry already present stays, and calling it
  // twice lists each match twice.
  std::vector<qzSpatial*> named{s.d};
  qzMeshUtils::GetObjectsByName("wheel", s.root, named, false);
  qzMeshUtils::GetObjectsByName("wheel", s.root, named, false);
  EXPECT_EQ(named, (std::vector<qzSpatial*>{s.d, s.meshB, s.meshC, s.meshB, s.meshC}));

  s.root->Clean_Flags();
  // The bit is set on the mesh and on its ancestors up to the root. The search without the flag
  // therefore stops at the root, although the other meshes do not have the bit.
  s.meshD->setDirtyUp(0x4);
  std::vector<qzGeometry*> flagged, clean;
  qzMeshUtils::GetqzGeometriesWithFlag(s.root, flagged, 0x4, false);
  EXPECT_EQ(flagged, std::vector<qzGeometry*>{s.meshD});
  qzMeshUtils::GetqzGeometriesWithoutFlag(s.root, clean, 0x4, false);
  EXPECT_TRUE(clean.empty()); // the root has the bit: nothing is entered

  EXPECT_EQ(qzMeshUtils::GetLODLevel(s.meshD), 2);
  // Level 0 is also the answer for a mesh with no level-of-detail ancestor; GetLODParent returning
  // null tells the two cases apart. For meshD the level is found by climbing, since it sits below
  // the node that holds the slot.
  EXPECT_EQ(qzMeshUtils::GetLODLevel(s.meshC), 0);
  EXPECT_EQ(qzMeshUtils::GetLODParent(s.meshD), s.lod.get());
  EXPECT_EQ(qzMeshUtils::GetLODParent(s.meshC), nullptr);
  // The search begins with the object itself, so a mesh whose own name is in the list is its own
  // answer. For meshD no name on the way up matches, which gives null.
  EXPECT_EQ(qzMeshUtils::getFirstAnimatedAncestor(s.meshC, {"wheel"}), s.meshC.get());
  EXPECT_EQ(qzMeshUtils::getFirstAnimatedAncestor(s.meshD, {"wheel"}), nullptr);
  EXPECT_TRUE(qzMeshUtils::hasGeometricAnimation(s.meshB, {"other", "wheel"}));

  // The only child of the level-of-detail node takes the node with it.
  qzMeshUtils::removeChildFromLODNode(s.d);
  EXPECT_EQ(s.root->getChildIndex(s.lod), -1);
  EXPECT_EQ(s.d->getParent(), nullptr);
  // This mesh hangs directly on the root, with no level-of-detail node above it, and is simply
  // detached from its parent.
  qzMeshUtils::removeChildFromLODNode(s.meshC);
  EXPECT_EQ(s.root->getChildIndex(s.meshC), -1);
}

TEST(MeshUtilsWalks, ImagesTexturesAndOpacity) {
  WalkScene s;
  qzPointer<qz::qzTexture> diffuse(texture(qz::qzTexture::DIFFUSE, 1, true));
  qzPointer<qz::qzTexture> opacity(texture(qz::qzTexture::OPACITY, 1, true));
  // A compound texture: its own kind is SPECULAR, while its second map is a DIFFUSE texture with
  // an image. The image lists below must reach into that map.
  qzPointer<qz::qzMixTexture> mix(new qz::qzMixTexture());
  mix->setBaseTexType(qz::qzTexture::SPECULAR);
  mix->getMap2() = texture(qz::qzTexture::DIFFUSE, 1, true);
  qzPointer<qz::qzTextureState> state(new qz::qzTextureState());
  state->addTexture(diffuse);
  state->addTexture(mix);
  state->addTexture(opacity);
  s.meshB->setTextureState(state, false);  // always culled: its images count
  s.meshA->setTextureState(state, false);  // ignored: never
  std::vector<qz::qzImage*> images;
  qzMeshUtils::GetImages(s.root, images, true);
  // The images follow the order in which the textures were added, with the mix giving the image of
  // its second map in its place.
  EXPECT_EQ(images, (std::vector<qz::qzImage*>{diffuse->GetImage(), mix->getMap2()->GetImage(), opacity->GetImage()}));

  std::vector<qz::qzImage*> ofType;
  qzMeshUtils::GetImages(s.meshB.get(), ofType, qz::qzTexture::OPACITY);
  EXPECT_EQ(ofType, std::vector<qz::qzImage*>{opacity->GetImage()});
  ofType.clear();
  qzMeshUtils::GetImages(s.meshB.get(), ofType, qz::qzTexture::BUMP); // every type
  EXPECT_EQ(ofType.size(), 3u);
  std::vector<qz::qzTexture*> textures;
  // None of the textures is of kind LIGHT and still three come back, so for this call LIGHT acts
  // as a request for everything, as BUMP does for the images above.
  qzMeshUtils::GetTextures(s.meshB, textures, qz::qzTexture::LIGHT);
  EXPECT_EQ(textures.size(), 3u);
  // A compound kind without sub-maps of its own is reported and skipped.
  qzPointer<qz::qzTextureState> volume(new qz::qzTextureState());
  volume->addTexture(texture(qz::qzTexture::DIFFUSE, 1, true, qz::qzTexture::CT_3D));
  s.meshD->setTextureState(volume, false);
  testing::internal::CaptureStderr();
  ofType.clear();
  qzMeshUtils::GetImages(s.meshD.get(), ofType, qz::qzTexture::DIFFUSE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "not supported yet\n");
  EXPECT_TRUE(ofType.empty());

  bool transparent = false, opacityMap = false;
  // The two answers are independent: an opacity texture sets the second one only, and a nearly
  // zero material alpha sets the first.
  qzMeshUtils::hasOpacity(s.meshB, transparent, opacityMap);
  EXPECT_FALSE(transparent);
  EXPECT_TRUE(opacityMap);
  auto* clear = new qz::qzMaterialState();
  clear->setAlpha(0.005f);
  s.meshC->setMaterialState(clear, false);
  qzMeshUtils::hasOpacity(s.meshC, transparent, opacityMap);
  EXPECT_TRUE(transparent);
  // Only the mix carries SPECULAR here, so the kind of the compound texture itself counts.
  EXPECT_TRUE(qzMeshUtils::hasTextureType(s.meshB, qz::qzTexture::SPECULAR));
  EXPECT_FALSE(qzMeshUtils::hasTextureType(s.meshC, qz::qzTexture::DIFFUSE));

  tVec centre, extent;
  qzMeshUtils::computeAABB(centre, extent, s.meshC->getWorldBound());
  expectNear(centre, tVec(0.5f, 0.5f, 0));
  // The extent is half the size: the triangle spans 0 to 1 in x and y, giving 0.5 around a centre
  // of 0.5, and 0 in the flat z direction.
  expectNear(extent, tVec(0.5f, 0.5f, 0));
}

} // namespace
} // namespace qztest
