/*
 * Checks the scene graph's drawable objects: base geometry, triangle meshes, generic triangle and
 * quad geometry, lines, points and the selection cube. Tests build small buffers with helpers from
 * the support headers, call one operation and compare the result with values that can be worked
 * out by hand. The description tests run in a fixture, because descriptions are turned into ids by
 * a hash table that lives outside the objects and has to exist first. Heap objects are mostly held
 * by qzPointer, which counts references, so several tests also check who keeps a shared buffer or
 * state alive. Flag tests first clean the flags and then look for bits on the object and its
 * parent.
 */
#include "GeometryTestSupport.h"
#include "QzLogCapture.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzDescriptionInterface.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzPCABuilder.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzSelectionCube.h>
#include <qzSceneGraph/qzTextureState.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace qztest;
using qz::qzGenericGeometry;
using qz::qzGeometry;
using qz::qzPointer;
using qz::qzStreamVersion;
using qz::qzTriMesh;

/// A tri-mesh that records which model-space hooks UpdateMS ran.
class HookMesh : public qzTriMesh {
public:
  // The corners span 1 in x and 2 in y, so the model bound has centre (0.5, 1, 0) and half extents
  // (0.5, 1, 0). Tests using this mesh rely on those numbers.
  HookMesh() : qzTriMesh(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}), indexBuffer({0, 1, 2})) {}
  // The overrides only append a letter, plus the mode where there is one, and compute nothing. The
  // string therefore shows which hooks ran and in what order: "NT1" is normals first, then the
  // tangent space with mode 1.
  void UpdateModelNormals() override { calls += "N"; }
  void UpdateModelTangentSpace(int mode) override { calls += "T" + std::to_string(mode); }
  void UpdateModelInvert(int mode) override { calls += "I" + std::to_string(mode); }
  std::string calls;
};

// Returns a raw new mesh, so the caller has to put it in a qzPointer at once. The last argument
// picks the index width: true for 32-bit, false for 16-bit.
qzTriMesh* mesh(const std::vector<tVec>& positions, const std::vector<int>& indices, const Layout& layout = {},
                const std::vector<tUV>& uvs = {}, bool wide = true) {
  return new qzTriMesh(vertexBuffer(positions, layout, uvs), indexBuffer(indices, wide));
}

// ------------------------------------------------------------------ base geometry

TEST(BaseGeometryTest, UpdateMSRunsTheHooksItsArgumentsSelect) {
  struct Case {
    bool normals, invert;
    int mode;
    const char* calls;
  };
  // Inversion takes over from the normals: with both flags set, only "I0" is recorded. Without it,
  // normals run when asked for, and the tangent space runs for modes from -1 upwards, so -2 and -3
  // add no "T".
  for (const Case& c : {Case{true, true, 0, "I0"}, Case{true, false, -2, "N"}, Case{false, false, -1, "T-1"},
                        Case{true, false, 1, "NT1"}, Case{false, false, -3, ""}}) {
    SCOPED_TRACE(c.calls);
    qzPointer<HookMesh> geometry(new HookMesh());
    // Overwrites the bound with a default one, so that the extent check below proves UpdateMS
    // computed it again. This also covers the last case, where no hook runs at all.
    geometry->editModelBound() = qz::qzBoundingVolume();
    geometry->UpdateMS(c.normals, c.invert, c.mode);
    EXPECT_EQ(geometry->calls, c.calls);
    expectNear(geometry->getModelBound().getExtent(), tVec(0.5f, 1.0f, 0.0f));
  }
}

TEST(BaseGeometryTest, StatesAreRoutedByKindAndListedMaterialFirst) {
  qzPointer<HookMesh> geometry(new HookMesh());
  EXPECT_EQ(geometry->getGlobalStateQuantity(), 0);
  // With no states set, index 0 is already out of range and must give null.
  EXPECT_EQ(geometry->getGlobalState(0), nullptr);
  qzPointer<qz::qzTextureState> texture(new qz::qzTextureState());
  qzPointer<qz::qzMaterialState> material(new qz::qzMaterialState());
  geometry->setGlobalState(texture);
  EXPECT_EQ(geometry->getGlobalStateQuantity(), 1);
  EXPECT_EQ(geometry->getGlobalState(0), texture.get());
  geometry->setGlobalState(material);
  // Setting null through the general setter leaves the stored states alone, as it carries no kind
  // to say which one should go. The typed setter is the way to clear a state.
  geometry->setGlobalState(nullptr);
  // A state that only claims the material kind is not a material state.
  qzPointer<TestState> impostor(new TestState());
  // Routing has to check the real class as well as the kind the state reports. The count stays at
  // 2 and the true material keeps its slot.
  geometry->setGlobalState(impostor);
  EXPECT_EQ(geometry->getGlobalStateQuantity(), 2);
  // The texture state was set first, yet it moves to index 1 once a material exists. Callers must
  // not take the index for the order of setting, nor keep an index across a change of states.
  EXPECT_EQ(geometry->getGlobalState(0), material.get());
  EXPECT_EQ(geometry->getGlobalState(1), texture.get());
  EXPECT_EQ(geometry->getGlobalState(2), nullptr);
  EXPECT_EQ(geometry->getGlobalState(-1), nullptr);
  EXPECT_EQ(geometry->getMaterialState(), material.get());
  EXPECT_EQ(geometry->getTextureState(), texture.get());
}

TEST(BaseGeometryTest, SettingAStateMarksTheDescriptionStaleEvenWhenItIsTheSame) {
  qzPointer<qz::qzNode> root(new qz::qzNode());
  qzPointer<HookMesh> geometry(new HookMesh());
  root->attachChild(geometry);
  qzPointer<qz::qzMaterialState> material(new qz::qzMaterialState());
  geometry->setMaterialState(material, false);
  // Both objects start with clean flags and up-to-date resources, so whatever is found below comes
  // from the calls that follow.
  root->Clean_Flags();
  geometry->Clean_Flags();
  geometry->setResourcesUpToDate(true);
  // Passing false gives access to the material without marking anything: neither the parent's
  // flags nor the resource state may change.
  EXPECT_EQ(geometry->editMaterialState(false), material.get());
  EXPECT_EQ(root->getDirtinessFlags(), 0u);
  EXPECT_TRUE(geometry->areResourcesUpToDate());

  // Setting the pointer that is already held must leave the count as it was. One reference too
  // many would leak the material, and one too few would free it while still in use.
  const int references = material->GetReferences();
  geometry->setMaterialState(material, true);
  EXPECT_EQ(material->GetReferences(), references);
  // Masking and comparing with the same value demands that both parts of 0x1009 are set; a plain
  // truth test would pass with one bit alone. The parent is tested for 0x1000 only.
  EXPECT_EQ(geometry->getDirtinessFlags() & 0x1009u, 0x1009u);
  EXPECT_TRUE(root->getDirtinessFlags() & 0x1000);
  EXPECT_FALSE(geometry->areResourcesUpToDate());
  // Clearing through the typed setter gives back the one reference the geometry held, leaving the
  // test's own pointer.
  geometry->setMaterialState(nullptr, false);
  EXPECT_EQ(material->GetReferences(), references - 1);
}

TEST(BaseGeometryTest, ResourcesAreTheBuffersThenTheTextures) {
  qzPointer<HookMesh> geometry(new HookMesh());
  qzPointer<qz::qzTextureState> textures(new qz::qzTextureState());
  qzPointer<qz::qzTexture> plain(texture(qz::qzTexture::DIFFUSE));
  qzPointer<qz::qzMixTexture> mix(new qz::qzMixTexture());
  // Only the first map of the mix texture is filled. The list below then shows that the mix
  // texture is represented by the map inside it, and that its unfilled maps add no null entries.
  mix->getMap1() = texture(qz::qzTexture::DIFFUSE, 1, true);
  textures->addTexture(plain);
  // An empty slot in the middle must be skipped, not end the walk: the mix texture after it still
  // has to be found.
  textures->addTexture(nullptr);
  textures->addTexture(mix);
  geometry->setTextureState(textures, false);
  // The vector starts with one stale entry. The final size of 4 shows that getResources replaces
  // the contents; appending would give 5.
  std::vector<qz::qzDynamicLoadingResource*> resources{nullptr};
  geometry->getResources(resources);
  ASSERT_EQ(resources.size(), 4u);
  EXPECT_EQ(resources[0], static_cast<qz::qzDynamicLoadingResource*>(geometry->getVertexBuffer().get()));
  EXPECT_EQ(resources[1], static_cast<qz::qzDynamicLoadingResource*>(geometry->getIndexBuffer().get()));
  EXPECT_EQ(resources[2], static_cast<qz::qzDynamicLoadingResource*>(plain.get()));
  EXPECT_EQ(resources[3], static_cast<qz::qzDynamicLoadingResource*>(mix->getMap1().get()));
}

TEST(BaseGeometryTest, ControllersAttachOnceAndMarkTheAncestors) {
  qzPointer<qz::qzNode> root(new qz::qzNode());
  qzPointer<HookMesh> geometry(new HookMesh());
  root->attachChild(geometry);
  root->Clean_Flags();
  qzPointer<TestController> controller(new TestController());
  EXPECT_FALSE(geometry->AttachController(nullptr));
  EXPECT_TRUE(geometry->AttachController(controller));
  // Attaching the same controller again reports success but adds nothing, so the quantity stays at
  // 1 and one detach is enough.
  EXPECT_TRUE(geometry->AttachController(controller));
  EXPECT_EQ(geometry->GetControllerQuantity(), 1);
  EXPECT_EQ(controller->GetObject(), geometry.get());
  EXPECT_TRUE(root->getDirtinessFlags() & 0x100);
  // Detaching has to clear the controller's back pointer too. The test still holds the controller,
  // which would otherwise go on pointing at a geometry that may be destroyed before it.
  geometry->DetachAllControllers();
  EXPECT_EQ(geometry->GetControllerQuantity(), 0);
  EXPECT_EQ(controller->GetObject(), nullptr);
  // Once detached, the controller is no longer known to the geometry, and a second detach reports
  // false.
  EXPECT_FALSE(geometry->DetachController(controller));
}

TEST(BaseGeometryTest, CloneSharesBuffersAndMaterialButNotTheTextureState) {
  qzPointer<qzGeometry> source(new qzGeometry(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 2})));
  source->setGlobalState(new qz::qzMaterialState());
  source->setGlobalState(new qz::qzTextureState());
  source->SetName("part");
  source->SetCastShadow(true);
  // Clone creates the object when the target comes in as null, and the caller takes it over, here
  // by wrapping it in a qzPointer. A target that already exists must be of a fitting class, as the
  // end of this test shows.
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(source->Clone(target));
  qzPointer<qzGeometry> copy(static_cast<qzGeometry*>(target));
  EXPECT_EQ(copy->getVertexBuffer().get(), source->getVertexBuffer().get());
  EXPECT_EQ(copy->getIndexBuffer().get(), source->getIndexBuffer().get());
  EXPECT_EQ(copy->getGlobalStateQuantity(), 1);
  EXPECT_EQ(copy->getMaterialState(), source->getMaterialState());
  EXPECT_EQ(copy->getTextureState(), nullptr);
  EXPECT_TRUE(copy->GetCastShadow());
  // Equality holds although the copy has no texture state, so Equals cannot be used to find out
  // whether two geometries are textured alike.
  EXPECT_TRUE(copy->Equals(source));

  qz::qzRttiInterface* wrong = new qz::qzNode();
  EXPECT_FALSE(source->Clone(wrong));
  // The failed Clone leaves the node with the caller. No qzPointer ever held it, so it is deleted
  // by hand.
  delete wrong;
}

TEST(BaseGeometryTest, WorldDataGivesTheHomogeneousMatrixAndTheWorldBound) {
  qzPointer<HookMesh> geometry(new HookMesh());
  geometry->editLocalTransform(true).SetTranslate(tVec(10, 0, 0));
  geometry->UpdateGS(true);
  // The translation sits in row 3 of the matrix, as for row vectors multiplied from the left. Code
  // that expects it in column 3 has to transpose.
  EXPECT_FLOAT_EQ(geometry->getHomogeneousWorldMatrix()(3, 0), 10.0f);
  EXPECT_FLOAT_EQ(geometry->getHomogeneousWorldMatrix()(3, 3), 1.0f);
  // The model centre (0.5, 1, 0) moved by 10 along x gives (10.5, 1, 0). UpdateGS must run after
  // the local transformation is edited, or the world data would still be the old.
  expectNear(geometry->getWorldBound().getCenter(), tVec(10.5f, 1.0f, 0.0f));
  qz::qzCuller culler;
  geometry->OnGetVisibleSet(culler, true, false);
  ASSERT_EQ(culler.GetVisibleSet().size(), 1u);

  // In memory but not on the GPU; without an index buffer neither.
  geometry->checkRenderable(false);
  geometry->checkRenderable(true);
  EXPECT_TRUE(geometry->isRenderable(true));
  EXPECT_FALSE(geometry->isRenderable(false));
  // Removing the buffer is followed by a new checkRenderable before the question is asked again.
  geometry->setIndexBuffer(nullptr);
  geometry->checkRenderable(false);
  EXPECT_FALSE(geometry->isRenderable(true));
}

// ------------------------------------------------------------------ triangles

TEST(TriMeshTest, TrianglesComeFromWholeIndexTriplesThatNameVertices) {
  // Seven indices make 7 / 3 = 2 whole triangles, and the last index is left over. Triangle 1 is
  // read from indices 3 to 5 and so gives (2, 1, 0).
  qzPointer<qzTriMesh> geometry(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 2, 1, 0, 1}));
  EXPECT_EQ(geometry->GetTriangleQuantity(), 2);
  int a = -1, b = -1, c = -1;
  EXPECT_TRUE(geometry->GetTriangle(1, a, b, c));
  EXPECT_EQ(a, 2);
  EXPECT_EQ(c, 0);
  EXPECT_FALSE(geometry->GetTriangle(2, a, b, c));
  EXPECT_FALSE(geometry->GetTriangle(-1, a, b, c));

  // Indices come from files: one past the vertices makes its triangle
  // unusable; 16-bit buffers are read as 16-bit values.
  qzPointer<qzTriMesh> bad(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3, 2, 1, 0}, {}, {}, false));
  // The buffer has vertices 0 to 2, so index 3 spoils triangle 0. Triangle 1 stays usable: a bad
  // triangle is refused by itself and neither shifts nor hides its neighbours.
  EXPECT_FALSE(bad->GetTriangle(0, a, b, c));
  EXPECT_TRUE(bad->GetTriangle(1, a, b, c));
  EXPECT_EQ(a, 2);
  Wm4::Triangle3<float> triangle;
  EXPECT_FALSE(bad->GetModelTriangle(0, triangle));
  bad->editLocalTransform(true).SetUniformScale(2.0f);
  // UpdateGS carries the local scale into the world transformation. Triangle 1 begins with vertex
  // 2 at (0, 1, 0), which the scale of 2 takes to (0, 2, 0).
  bad->UpdateGS(true);
  ASSERT_TRUE(bad->GetWorldTriangle(1, triangle));
  expectNear(triangle.V[0], tVec(0, 2, 0));
}

TEST(TriMeshTest, NormalsAreAreaWeightedAndZeroForUnusedVertices) {
  // Vertex 0 is shared by a large triangle in the XY plane and a small one
  // in the XZ plane; vertex 5 belongs to no triangle.
  qzPointer<qzTriMesh> geometry(mesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 0, 0}, {0, 0, -1}, {9, 9, 9}},
                                     {0, 1, 2, 0, 3, 4}, {.normals = true}));
  // The cross products are (0, 0, 16) for the large triangle and (0, 1, 0) for the small one.
  // Their sum (0, 1, 16) has unit form of about (0, 0.06, 0.998), which passes the 0.9 limit
  // below. Equal weights would give about 0.71 for both components and fail.
  geometry->UpdateModelNormals();
  const qz::qzVertexBuffer& v = *geometry->getVertexBuffer();
  const tVec leaning = v.Normal3(0);
  EXPECT_NEAR(leaning.Length(), 1.0f, 1e-6f);
  EXPECT_GT(leaning[2], 0.9f);
  EXPECT_GT(leaning[1], 0.0f);
  expectNear(v.Normal3(1), tVec(0, 0, 1));
  expectNear(v.Normal3(4), tVec(0, 1, 0));
  // A vertex without triangles has a zero sum. It must stay zero, as dividing by its length would
  // give values that are not numbers.
  expectNear(v.Normal3(5), tVec(0, 0, 0));
}

TEST(TriMeshTest, TextureTangentsAreDecidedByTheFirstTriangle) {
  // Two triangles share vertices 1 and 2; the second one maps u along y.
  const std::vector<tVec> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // Going from vertex 3 to vertex 1 moves by (0, -1, 0) while u rises from 0 to 1, so the second
  // triangle alone would give a tangent along -y. Vertices 1 and 2 must keep (1, 0, 0) from the
  // first triangle; averaging the two would fail.
  const std::vector<tUV> uvs{{0, 0}, {1, 0}, {0, 1}, {0, 0}};
  qzPointer<qzTriMesh> geometry(
      mesh(positions, {0, 1, 2, 3, 2, 1}, {.normals = true, .frame = true, .texture = 0}, uvs));
  geometry->UpdateMS(true, false, 0);
  const qz::qzVertexBuffer& v = *geometry->getVertexBuffer();
  for (int i : {0, 1, 2}) {
    SCOPED_TRACE(i);
    expectNear(v.Tangent3(i), tVec(1, 0, 0));
    expectNear(v.Bitangent3(i), tVec(0, 1, 0));
  }
  expectNear(v.Normal3(3), tVec(0, 0, 1));

  // Below -1 nothing; without tangent channels nothing.
  geometry->getVertexBuffer()->Tangent3(0) = tVec(7, 7, 7);
  // The marker (7, 7, 7) would be overwritten if mode -2 did any work.
  geometry->UpdateModelTangentSpace(-2);
  expectNear(v.Tangent3(0), tVec(7, 7, 7));
  // UpdateModelTangentSpace fills channels that are there and does not add them. Adding them is
  // the task of GenerateTangents, tested further down.
  qzPointer<qzTriMesh> plain(mesh(positions, {0, 1, 2}, {.normals = true, .texture = 0}, uvs));
  plain->UpdateModelTangentSpace(0);
  EXPECT_FALSE(plain->getVertexBuffer()->GetAttributes().HasTangent());
}

TEST(TriMeshTest, ComputeTangentCases) {
  struct Case {
    const char* label;
    tVec p1, p2;
    tUV uv1, uv2;
    tVec expected;
  };
  const tVec p0(0, 0, 0);
  const tUV uv0(0, 0);
  // The tangent is the change of position for one unit of u and is not brought to unit length: an
  // edge of 2 over a u step of 0.5 gives 4. When the texture area is zero, as in "no mapping" and
  // "collinear mapping" where du1 * dv2 - du2 * dv1 is 0, the result is the zero vector and no
  // division may take place.
  for (const Case& c : {Case{"plain", {2, 0, 0}, {0, 2, 0}, {1, 0}, {0, 1}, {2, 0, 0}},
                        Case{"degenerate edge", {0, 0, 0}, {0, 2, 0}, {1, 0}, {0, 1}, {0, 0, 0}},
                        Case{"dv1 zero", {2, 0, 0}, {0, 2, 0}, {0.5f, 0}, {0, 1}, {4, 0, 0}},
                        Case{"no mapping", {2, 0, 0}, {0, 2, 0}, {0, 0}, {0, 0}, {0, 0, 0}},
                        Case{"collinear mapping", {2, 0, 0}, {0, 2, 0}, {0, 1}, {0, 2}, {0, 0, 0}}}) {
    SCOPED_TRACE(c.label);
    expectNear(qzTriMesh::ComputeTangent(p0, uv0, c.p1, c.uv1, c.p2, c.uv2), c.expected);
  }
}

TEST(TriMeshTest, GenerateTangentsAddsTheThreeFrameGroups) {
  const std::vector<tVec> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  qzPointer<qzTriMesh> geometry(mesh(positions, {0, 1, 2}, {.texture = 0}, {{0, 0}, {1, 0}, {0, 1}}));
  // Texture unit 1 does not exist in this layout. The call has to fail before it changes anything,
  // so the vertices must not have gained normals either.
  EXPECT_FALSE(geometry->GenerateTangents(1));
  EXPECT_FALSE(geometry->getVertexBuffer()->GetAttributes().HasNormal());
  ASSERT_TRUE(geometry->GenerateTangents(0));
  // The buffer is fetched after the call, since adding channels puts a wider buffer in place of
  // the old one. A reference taken earlier would refer to the old buffer.
  const qz::qzVertexBuffer& v = *geometry->getVertexBuffer();
  EXPECT_EQ(v.GetAttributes().GetNormalChannels(), 3);
  EXPECT_EQ(v.GetAttributes().GetTangentChannels(), 3);
  EXPECT_EQ(v.GetAttributes().GetBitangentChannels(), 3);
  // Positions and texture coordinates have to survive the move into the wider layout, where they
  // may lie at other offsets.
  expectNear(v.Position3(2), tVec(0, 1, 0));
  EXPECT_EQ(v.TCoord2(0, 1)[0], 1.0f);
  EXPECT_EQ(v.TCoord2(0, 2)[1], 1.0f);
  expectNear(v.Normal3(0), tVec(0, 0, 1));
  expectNear(v.Tangent3(0), tVec(1, 0, 0));

  qzPointer<qzTriMesh> bare(mesh(positions, {0, 1, 2}));
  bare->GenerateNormals();
  expectNear(bare->getVertexBuffer()->Normal3(1), tVec(0, 0, 1));
  EXPECT_EQ(bare->getVertexBuffer()->getResourceState(), qz::qzDynamicLoadingResource::DRS_UNCONTROLLED);

  // Vertices left in the file by the loader cannot be widened: the buffer
  // stays rather than being replaced by made-up positions.
  qzPointer<qzTriMesh> unloaded(mesh(positions, {0, 1, 2}, {.texture = 0}));
  // Kept as a bare pointer to compare identity at the end. The mesh still holds the buffer, so it
  // stays alive.
  qz::qzVertexBuffer* onDisk = unloaded->getVertexBuffer().get();
  onDisk->setDataByte(nullptr);
  onDisk->setResourceState(qz::qzDynamicLoadingResource::DRS_CONTROLLED);
  unloaded->GenerateNormals();
  // The buffer does have texture unit 0, so the refusal here comes from the absent vertex data and
  // not from the layout, unlike the failure with unit 1 above.
  EXPECT_FALSE(unloaded->GenerateTangents(0));
  EXPECT_EQ(unloaded->getVertexBuffer().get(), onDisk);
}

// A cylinder of radius 2 around z: along z the surface does not bend, so the
// direction of least curvature (the tangent) is the axis and that of most
// curvature (the bitangent) goes round.
TEST(TriMeshTest, CurvatureFrameFollowsThePrincipalDirections) {
  // Gives 24 * 5 = 120 vertices on the surface, numbered row by row: vertex k of a row has index
  // row * 24 + k.
  constexpr int kRound = 24, kRows = 5;
  std::vector<tVec> positions;
  for (int row = 0; row < kRows; ++row)
    for (int k = 0; k < kRound; ++k) {
      const float angle = Wm4::Math<float>::TWO_PI * float(k) / kRound;
      positions.emplace_back(2.0f * std::cos(angle), 2.0f * std::sin(angle), float(row) * 0.5f);
    }
  std::vector<int> indices;
  for (int row = 0; row + 1 < kRows; ++row)
    for (int k = 0; k < kRound; ++k) {
      // The remainder closes the ring. For k = 23 in row 0, a is 23 and b is 0; without it b would
      // be 24, the first vertex of the next row. The order a, b, b + kRound turns the triangles
      // outwards.
      const int a = row * kRound + k, b = row * kRound + (k + 1) % kRound;
      for (int i : {a, b, b + kRound, a, b + kRound, a + kRound}) indices.push_back(i);
    }
  positions.emplace_back(0.0f, 0.0f, 0.0f); // no triangle: a zero normal
  qzPointer<qzTriMesh> cylinder(mesh(positions, indices, {.normals = true, .frame = true}));
  // Mode -1 takes the frame from the curvature, where 0 and above name a texture unit. The normals
  // are requested in the same call because the curvature frame is checked against them below.
  cylinder->UpdateMS(true, false, -1);
  const qz::qzVertexBuffer& v = *cylinder->getVertexBuffer();
  // Index 51 is vertex 3 of row 2, the middle one of five. It has neighbours above and below, away
  // from the open ends where the surface stops.
  const int middle = 2 * kRound + 3;
  const tVec normal = v.Normal3(middle);
  // A direction of curvature has no preferred sign, so the absolute value is compared: both +z and
  // -z are right.
  EXPECT_NEAR(std::fabs(v.Tangent3(middle)[2]), 1.0f, 1e-3f);
  EXPECT_NEAR(v.Bitangent3(middle).Length(), 1.0f, 1e-3f);
  EXPECT_NEAR(v.Bitangent3(middle)[2], 0.0f, 1e-3f);
  EXPECT_NEAR(v.Bitangent3(middle).Dot(normal), 0.0f, 1e-3f);
  // Index 120 is the extra vertex appended after the 120 of the surface. With a zero normal there
  // is no tangent plane, so the frame must be zero as well.
  const int isolated = kRows * kRound;
  expectNear(v.Tangent3(isolated), tVec(0, 0, 0));
  expectNear(v.Bitangent3(isolated), tVec(0, 0, 0));
}

TEST(TriMeshTest, InvertFrameSkipsMirroredMappingsAndUnusedVertices) {
  // Triangle 0 maps u along x and v along y; triangle 1 (vertices 3 to 5)
  // mirrors u; vertex 6 is used by no triangle.
  const std::vector<tVec> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  // In triangle 1, u falls from 1 to 0 along x while v rises along y, so du1 * dv2 - du2 * dv1 is
  // -1, against +1 for triangle 0. The sign tells a mirrored mapping from a plain one.
  const std::vector<tUV> uvs{{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 0}};
  qzPointer<qzTriMesh> geometry(
      mesh(positions, {0, 1, 2, 3, 4, 5}, {.normals = true, .frame = true, .texture = 0}, uvs));
  qz::qzVertexBuffer& v = *geometry->getVertexBuffer();
  // The marker shows which normals were written. It survives at vertices 3 to 6 because skipped
  // vertices are left as they are and not set to zero.
  for (int i = 0; i < 7; ++i) v.Normal3(i) = tVec(9, 9, 9);
  // Normals are switched off in this call. Those expected at vertices 0 to 2 come from the
  // inverted frame, as the cross product of x and y.
  geometry->UpdateMS(false, true, 0);
  for (int i : {0, 1, 2}) {
    SCOPED_TRACE(i);
    expectNear(v.Tangent3(i), tVec(1, 0, 0));
    expectNear(v.Bitangent3(i), tVec(0, 1, 0));
    expectNear(v.Normal3(i), tVec(0, 0, 1));
  }
  for (int i : {3, 4, 5, 6}) expectNear(v.Normal3(i), tVec(9, 9, 9));
}

TEST(TriMeshTest, IndicesPastTheVerticesAndShortIndicesAreReadSafely) {
  // Run under the asan preset: no computation may read or write past the
  // vertex array whatever the indices say.
  const std::vector<tVec> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<tUV> uvs{{0, 0}, {1, 0}, {0, 1}};
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "32-bit" : "16-bit");
    // Only the first triple names existing vertices. In a 16-bit buffer 60000 and 65535 must be
    // read as unsigned; as signed values they would be -5536 and -1, which a test against the
    // upper limit alone would let through.
    qzPointer<qzTriMesh> geometry(mesh(positions, {0, 1, 2, 0, 1, 60000, 65535, 2, 1},
                                       {.normals = true, .frame = true, .texture = 0}, uvs, wide));
    geometry->UpdateMS(true, false, 0);
    expectNear(geometry->getVertexBuffer()->Normal3(2), tVec(0, 0, 1));
    expectNear(geometry->getVertexBuffer()->Tangent3(0), tVec(1, 0, 0));
    geometry->UpdateMS(true, false, -1);
    geometry->UpdateMS(false, true, 0);
    // The remaining triangle lies in the plane z = 0, so the smallest extent is zero. A value read
    // from outside the vertices would most likely break this.
    EXPECT_NEAR(geometry->ComputePCA().Extent[0], 0.0f, 1e-7f);
  }
  // Index 7 spoils the only triangle and index 9 the only whole quad. The three indices after that
  // are too few for another quad, so no face is left and the normal of vertex 0 stays zero.
  qzPointer<qzGenericGeometry> generic(qzGenericGeometry::NewTrianglesAndQuads(
      vertexBuffer(positions, {.normals = true}), indexBuffer({0, 1, 7}), indexBuffer({0, 1, 2, 9, 0, 1, 2}, false)));
  generic->UpdateModelNormals();
  expectNear(generic->getVertexBuffer()->Normal3(0), tVec(0, 0, 0));
}

TEST(TriMeshTest, RecordsWithTrailingUserBytesAreReadWhereverTheyFall) {
  // One user byte makes a 25-byte record: every other vertex's floats lie at
  // odd addresses (the undefined-behaviour sanitizer checks the reads).
  qz::qzAttributes layout = attributes({.normals = true});
  layout.SetUserByteChannels(0, 1);
  qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, 3));
  // The record holds 12 bytes of position, 12 of normal and 1 user byte. The steps of 25 below
  // depend on this size, so the test stops here if it differs.
  ASSERT_EQ(vertices->GetVertexSizeByte(), 25);
  const tVec positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Through raw bytes: the buffer's typed accessors assume aligned floats.
  std::byte* data = vertices->getDataByte();
  const int normalAt = layout.GetNormalOffsetByte();
  // Copying bytes works at any address. Vertex 1 starts at byte 25, where access through a float
  // reference would not be allowed.
  for (int i = 0; i < 3; ++i) std::memcpy(data + 25 * i, &positions[i], sizeof(tVec));
  qzPointer<qzTriMesh> geometry(new qzTriMesh(vertices, indexBuffer({0, 1, 2})));
  geometry->UpdateModelNormals();
  for (int i = 0; i < 3; ++i) {
    tVec normal;
    std::memcpy(&normal, data + 25 * i + normalAt, sizeof(tVec));
    expectNear(normal, tVec(0, 0, 1));
  }
}

TEST(TriMeshTest, PrincipalBoxOfARightTriangle) {
  qzPointer<qzTriMesh> geometry(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  const Wm4::Box3<float> box = geometry->ComputePCA();
  // The centre is the mean of the corners, (0 + 1 + 0) / 3 in x and in y. Axes are sorted by
  // growing extent, so axis 0 is the flat direction z with extent 0.
  expectNear(box.Center, tVec(1.0f / 3, 1.0f / 3, 0));
  expectNear(box.Axis[0], tVec(0, 0, 1));
  EXPECT_NEAR(box.Extent[0], 0.0f, 1e-7f);
  EXPECT_LE(box.Extent[1], box.Extent[2]);

  qz::qzPCABuilder empty;
  tVec center, a0, a1, a2, values;
  // Without points there is nothing to average: the builder reports false but still fills in
  // usable defaults, unit values and, for the last axis, z.
  EXPECT_FALSE(empty.computePCA(center, a0, a1, a2, values));
  expectNear(values, tVec(1, 1, 1));
  expectNear(a2, tVec(0, 0, 1));
  qzPointer<qzTriMesh> none(mesh({{0, 0, 0}}, {}));
  // ComputePCA returns a box and has no way to report failure, so a mesh without triangles shows
  // itself only by the unit extents.
  EXPECT_EQ(none->ComputePCA().Extent[1], 1.0f);
}

TEST(TriMeshTest, BakeFromLocalMovesTheVerticesAndResetsTheTransformation) {
  qzPointer<qzTriMesh> geometry(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  geometry->editLocalTransform(false).SetTranslate(tVec(0, 0, 3));
  geometry->editLocalTransform(false).SetUniformScale(2.0f);
  geometry->BakeFromLocal();
  // Scaling comes before moving: (1, 0, 0) becomes (2, 0, 0) and then (2, 0, 3). The other order
  // would give z = 6. The local transformation is reset afterwards, or it would act on the
  // vertices twice.
  expectNear(geometry->getVertexBuffer()->Position3(1), tVec(2, 0, 3));
  EXPECT_TRUE(geometry->getLocalTransform().IsIdentity());
}

// ------------------------------------------------------------------ geometry description

class GeometryDescriptionTest : public ::testing::Test {
protected:
  // The hash table is static, so it is created before and cleared after each test of this fixture.
  // Ids from one test mean nothing in another.
  void SetUp() override { qz::qzDescriptionInterface::CreateHashes(); }
  void TearDown() override { qz::qzDescriptionInterface::ClearHashes(); }
};

TEST_F(GeometryDescriptionTest, PositionsAndNormalsOnlyGiveTheBareKey) {
  qzPointer<qzGeometry> geometry(
      new qzGeometry(vertexBuffer({{0, 0, 0}}, {.normals = true}), indexBuffer({0, 0, 0})));
  EXPECT_FALSE(geometry->isBone());
  EXPECT_TRUE(geometry->isDiscard());
  EXPECT_EQ(geometry->getExcludedCutPlaneFlags(), 0);
  // The defines, name, mask and hash id are results of this call. It has to run after the last
  // change to the geometry, and before the getters are read.
  geometry->updateObjectDescription();
  EXPECT_EQ(geometry->getCustomDefines(), "");
  EXPECT_EQ(geometry->getCustomName(), "custom");
  EXPECT_EQ(geometry->getDescription(), 0x3u);
  EXPECT_EQ(geometry->getMeshTransparency(), qzGeometry::TT_OPAQUE);

  // The key is read back through the hash table: an equal key gives the
  // same id, a different one the next.
  qzPointer<qzGeometry> twin(new qzGeometry(vertexBuffer({{1, 1, 1}}, {.normals = true}), indexBuffer({0, 0, 0})));
  twin->updateObjectDescription();
  EXPECT_EQ(twin->getHashId(), geometry->getHashId());
  // The groups have 3 + 7 + 1 + 40 + 1 = 52 digits. The 40 zeros stand for ten texture slots
  // without a texture, four digits each.
  const std::string key = "000" "1100000" "0" + std::string(40, '0') + "0";
  ASSERT_EQ(key.size(), 52u);
  qzPointer<HookMesh> probe(new HookMesh());
  // The key itself cannot be read from a geometry, so a probe looks up a key written out by hand.
  // Equal ids mean equal keys, as a key not seen before would get a new id.
  probe->buildIdentifier(key);
  EXPECT_EQ(probe->getHashId(), geometry->getHashId());
}

TEST_F(GeometryDescriptionTest, LayoutPickedAndDecalsChangeDefinesNameMaskAndKey) {
  struct Case {
    const char* label;
    Layout layout;
    bool picked, decal;
    const char* defines;
    const char* name;
    std::uint32_t mask;
    // Holds just the first 11 digits; the zeros for the textures and the last digit are added when
    // the probe is built.
    const char* key;
  };
  const std::string fill(40, '0');
  // Read against each other, the rows show the digits. The first group reacts to colour and
  // decals, the second lists position, normal, the two frame channels and texture units 0 to 2,
  // and the third is the picked mark. A texture unit in the layout adds no define of its own: the
  // decal row has unit 2 but defines only DECALS.
  for (const Case& c : {
           Case{"colour and texture 1", {.texture = 1, .color = true}, false, false, "#define VERTEX_COLOR\n",
                "customVertexColor", 0x21, "100" "1000010" "0"},
           Case{"frame and picked", {.normals = true, .frame = true}, true, false, "#define PICKED\n",
                "customPicked", 0x20000F, "000" "1111000" "1"},
           Case{"decals", {.texture = 2}, false, true, "#define DECALS\n", "customdecals", 0x400041,
                "001" "1000001" "0"},
       }) {
    SCOPED_TRACE(c.label);
    qzPointer<qzGeometry> geometry(new qzGeometry(vertexBuffer({{0, 0, 0}}, c.layout), indexBuffer({0, 0, 0})));
    // The metadata is what makes this geometry a decal, so it is attached before the description
    // is built.
    if (c.decal) geometry->setMetadata(new TestMetadata<8>());
    geometry->setPicked(c.picked);
    geometry->updateObjectDescription();
    EXPECT_EQ(geometry->getCustomDefines(), c.defines);
    EXPECT_EQ(geometry->getCustomName(), c.name);
    EXPECT_EQ(geometry->getDescription(), c.mask);
    qzPointer<HookMesh> probe(new HookMesh());
    probe->buildIdentifier(c.key + fill + "0");
    EXPECT_EQ(probe->getHashId(), geometry->getHashId()) << "key " << c.key;
  }
}

/// A geometry of positions and normals with the given material alpha (none
/// for a negative one) and textures (null entries allowed).
qzPointer<qzGeometry> describedGeometry(float alpha, std::vector<qz::qzTexture*> textures, bool withState = true,
                                        bool glow = false) {
  qzPointer<qzGeometry> geometry(
      new qzGeometry(vertexBuffer({{0, 0, 0}}, {.normals = true}), indexBuffer({0, 0, 0})));
  // Without a material the geometry must count as opaque, which is why a negative alpha skips the
  // state rather than storing some default in it.
  if (alpha >= 0.0f) {
    auto* material = new qz::qzMaterialState();
    material->setAlpha(alpha);
    material->setGlow(glow);
    geometry->setMaterialState(material, false);
  }
  // With withState false there is no texture state at all, which is a different case from a state
  // without entries.
  if (withState) {
    auto* state = new qz::qzTextureState();
    for (qz::qzTexture* entry : textures) state->addTexture(entry);
    geometry->setTextureState(state, false);
  }
  // The description is already built on return. A caller that changes something afterwards, such
  // as discard, has to build it again.
  geometry->updateObjectDescription();
  return geometry;
}

qz::qzTexture* resident(qz::qzTexture* texture) {
  // Passes the same pointer back, so that the call can be nested in a list of textures.
  makeResident(*texture);
  return texture;
}

TEST_F(GeometryDescriptionTest, TexturesAndMaterialsGiveTheirDefinesNamesMasksAndKeys) {
  // Pads the key with four zeros for each of the ten slots not in use: fill(1) is 36 zeros,
  // fill(3) is 28. A texture's own part can be shorter or longer than four digits, so the whole
  // key does not always have 52.
  const auto fill = [](int textures) { return std::string(std::size_t(4 * (10 - textures)), '0'); };
  struct Case {
    const char* label;
    // A function and not a finished geometry, so that it is built inside the loop, under the trace
    // that names the case.
    std::function<qzPointer<qzGeometry>()> make;
    std::string defines, name;
    std::uint32_t mask;
    std::string key;
  };
  // Channel numbers in defines and names are one less than the texture's: 3 gives CHANNEL_2.
  // Texture channel 0 means none, and is written as NO_MAP_CHANNEL in the defines and as 3 in the
  // name. The last digit of the key is 1 in the two rows that define ALPHA and 0 in the others.
  const Case cases[] = {
      {"resident opacity map, alpha channel",
       [] {
         qz::qzTexture* opacity = resident(texture(qz::qzTexture::OPACITY));
         opacity->SetAlphaSource(qz::qzTexture::AS_ALPHA);
         return describedGeometry(-1, {opacity});
       },
       "#define OPACITY_MAP\n#define ALPHA_CHANNEL\n#define OPACITY_MAP_CHANNEL_0\n", "customOpaAlphaChannelOpa0", 0xC003,
       "000" "1100000" "0" "ed90" + fill(1) + "0"},
      {"resident opacity map, no alpha source",
       [] { return describedGeometry(1.0f, {resident(texture(qz::qzTexture::OPACITY, 3))}); },
       "#define OPACITY_MAP\n#define OPACITY_MAP_CHANNEL_2\n", "customOpa2", 0x4003,
       "000" "1100000" "0" "fdb0" + fill(1) + "0"},
      {"non-resident opacity map, discard off",
       [] {
         // Without residency the map loses its OPACITY_MAP defines but keeps its part in the mask:
         // 0x4003, as in the resident row above.
         qzPointer<qzGeometry> geometry = describedGeometry(-1, {texture(qz::qzTexture::OPACITY, 2)});
         geometry->setDiscard(false);
         // The geometry is described a second time. The expected text has each define once, so a
         // new description must replace the old one and not add to it.
         geometry->updateObjectDescription();
         return geometry;
       },
       "#define MAP_CHANNEL_1\n#define ALPHA\n", "custom1Alpha", 0x4003, "000" "1100000" "0" "da0" + fill(1) + "1"},
      {"material alpha 0.5 and glow", [] { return describedGeometry(0.5f, {}, false, true); }, "#define ALPHA\n",
       "customAlpha", 0x810003, "010" "1100000" "0" + fill(0) + "1"},
      {"mix map",
       [] {
         // The two maps inside are resident; the mix texture itself is not made so. The first,
         // with channel 2, gives MAP_CHANNEL_1, and the mix map, with channel 0, gives the form
         // without a channel.
         auto* mix = new qz::qzMixTexture();
         mix->getMap1() = resident(texture(qz::qzTexture::DIFFUSE, 2, true));
         mix->getMixMap() = resident(texture(qz::qzTexture::DIFFUSE, 0, true));
         return describedGeometry(1.0f, {mix});
       },
       "#define DIFFUSE_MAP\n#define DIFFUSE_MIX_MAP\n#define DIFFUSE_MIXMAP1\n#define DIFFUSE_MIXMAP1_MAP_CHANNEL_1\n"
       "#define DIFFUSE_MIXCACHE\n#define NO_MAP_CHANNEL\n#define DIFFUSE_MIXCACHE_NO_MAP_CHANNEL\n",
       "customDiffMixMap11Cache3", 0x83, "000" "1100000" "0" "9515" + fill(1) + "0"},
      {"diffuse map, then a falloff map under its prefix",
       [] {
         // The falloff map comes second and its defines start with DIFFUSE, taken from the
         // resident diffuse map before it. Its inner map is not resident and still gives its
         // channel and its spherical coordinates.
         auto* falloff = new qz::qzFalloffTexture();
         falloff->setFalloffMode(qz::qzFalloffTexture::FM_FRESNEL);
         falloff->getMap1() = texture(qz::qzTexture::DIFFUSE, 3, true);
         falloff->getMap1()->SetTexCoordMode(qz::qzTexture::TCM_SPHERICAL);
         return describedGeometry(-1, {resident(texture(qz::qzTexture::DIFFUSE)), falloff});
       },
       "#define DIFFUSE_MAP\n#define DIFFUSE_MAP_CHANNEL_0\n#define DIFFUSE_FALLOFF_MAP\n#define SPHERICAL_TEX_COORD\n"
       "#define DIFFUSE_FRESNEL\n#define DIFFUSE_FALLOFFMAP1\n#define DIFFUSE_FALLOFFMAP1_MAP_CHANNEL_2\n"
       "#define DIFFUSE_FALLOFFMAP1_SPHERICAL_TEX_COORD\n",
       "customDiff0FalloffFresMap121", 0x83, "000" "1100000" "0" "9d90" "1c15000" + fill(2) + "0"},
      {"bump map, then a 3D map without a channel",
       [] {
         // The 3D map is of type DIFFUSE, yet its defines read BUMP_3D: the prefix is that of the
         // map before it, not its own type. The order in which textures are added therefore
         // changes the shader text.
         return describedGeometry(-1, {resident(texture(qz::qzTexture::BUMP)),
                                       texture(qz::qzTexture::DIFFUSE, 0, false, qz::qzTexture::CT_3D)});
       },
       "#define BUMP_MAP\n#define BUMP_MAP_CHANNEL_0\n#define BUMP_3D\n#define NO_MAP_CHANNEL\n#define BUMP_NO_MAP_CHANNEL\n",
       "customBump0BUMP_3D3", 0x103, "000" "1100000" "0" "3d90" "2c0" + fill(2) + "0"},
      {"compound types of plain textures, and an empty slot",
       [] {
         // These textures report a compound type but are plain texture objects, so they yield no
         // more than their channel defines; code must check the class before it uses inner maps.
         // The empty slot adds no digits of its own but still uses up a slot, hence fill(3) for
         // two textures.
         return describedGeometry(-1, {texture(qz::qzTexture::DIFFUSE, 1, false, qz::qzTexture::CT_MIX), nullptr,
                                       texture(qz::qzTexture::DIFFUSE, 2, false, qz::qzTexture::CT_FALLOFF)});
       },
       "#define MAP_CHANNEL_0\n#define MAP_CHANNEL_1\n", "custom01", 0x3, "000" "1100000" "0" "790" "8a0" + fill(3) + "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const qzPointer<qzGeometry> geometry = c.make();
    EXPECT_EQ(geometry->getCustomDefines(), c.defines);
    EXPECT_EQ(geometry->getCustomName(), c.name);
    // Prints the mask in hexadecimal on failure, to match the way the table is written.
    EXPECT_EQ(geometry->getDescription(), c.mask) << std::hex << geometry->getDescription();
    qzPointer<HookMesh> probe(new HookMesh());
    probe->buildIdentifier(c.key);
    EXPECT_EQ(probe->getHashId(), geometry->getHashId()) << "key " << c.key;
  }
}

TEST_F(GeometryDescriptionTest, TransparencyClassesFollowTheOpacityMapTheAlphaAndDiscard) {
  struct Case {
    const char* label;
    bool opacityMap;
    float alpha;
    bool discard;
    qzGeometry::TransparencyType expected;
  };
  // A cut-out needs an opacity map, discard and full alpha together. Take one away and the
  // geometry is blended: with alpha 0.5 the opacity map still gives TT_OPACITY_MAP although
  // discard is on.
  for (const Case& c : {Case{"opaque", false, 1.0f, true, qzGeometry::TT_OPAQUE},
                        Case{"cut out", true, 1.0f, true, qzGeometry::TT_DISCARD},
                        Case{"opacity map without discard", true, 1.0f, false, qzGeometry::TT_OPACITY_MAP},
                        Case{"opacity map and alpha", true, 0.5f, true, qzGeometry::TT_OPACITY_MAP},
                        Case{"material alpha", false, 0.5f, true, qzGeometry::TT_MATERIAL_ALPHA}}) {
    SCOPED_TRACE(c.label);
    std::vector<qz::qzTexture*> textures;
    // The map is not made resident. Its presence alone decides the class, so a geometry does not
    // change class when its texture arrives.
    if (c.opacityMap) textures.push_back(texture(qz::qzTexture::OPACITY));
    qzPointer<qzGeometry> geometry = describedGeometry(c.alpha, textures);
    geometry->setDiscard(c.discard);
    geometry->updateObjectDescription();
    EXPECT_EQ(geometry->getMeshTransparency(), c.expected);
    // Relies on the order of the enumeration, with the blended classes from TT_OPACITY_MAP
    // upwards. A new value has to be put on the right side of that border.
    const bool blended = c.expected >= qzGeometry::TT_OPACITY_MAP;
    EXPECT_EQ(geometry->getCustomName().ends_with("Alpha"), blended);
  }
}

TEST(GeometryTest, SetPickedMarksTheDescriptionStaleUpToTheRoot) {
  qzPointer<qz::qzNode> root(new qz::qzNode());
  qzPointer<qzGeometry> geometry(new qzGeometry(vertexBuffer({{0, 0, 0}}), indexBuffer({0, 0, 0})));
  root->attachChild(geometry);
  root->Clean_Flags();
  geometry->setResourcesUpToDate(true);
  geometry->setPicked(true);
  EXPECT_TRUE(geometry->isPicked());
  EXPECT_FALSE(geometry->areResourcesUpToDate());
  EXPECT_TRUE(root->getDirtinessFlags() & 0x1000);
  // Here the flags are pushed downwards and the result is returned. Both bits of 0x2040 must be in
  // it, hence the comparison with the mask itself.
  EXPECT_EQ(geometry->setDirtyDown(true) & 0x2040u, 0x2040u);

  geometry->setBone(true);
  geometry->setOccluder(true);
  // The value uses the highest of 16 bits. Kept as a signed 16-bit number it would come back as
  // -32767.
  geometry->setExcludedCutPlaneFlags(0x8001);
  EXPECT_EQ(geometry->getExcludedCutPlaneFlags(), 0x8001);
  EXPECT_TRUE(geometry->isBone());
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(geometry->Clone(target));
  qzPointer<qzGeometry> copy(static_cast<qzGeometry*>(target));
  // The copy takes over the bone, occluder and discard settings, but neither the picked mark nor
  // the excluded cut planes, which start again at false and 0.
  EXPECT_FALSE(copy->isPicked());
  EXPECT_TRUE(copy->isBone());
  EXPECT_TRUE(copy->isOccluder());
  EXPECT_TRUE(copy->isDiscard());
  EXPECT_EQ(copy->getExcludedCutPlaneFlags(), 0);
}

// ------------------------------------------------------------------ generic geometry

TEST(GenericGeometryTest, TheEightMakersGiveTheirFaceCounts) {
  // Makes a new buffer on each call, so that the geometries in the table do not share vertices.
  const auto vertices = [] { return vertexBuffer(cubeCorners(), {.normals = true}); };
  struct Case {
    const char* label;
    std::function<qzGenericGeometry*()> make;
    int triangles, quads, strips;
  };
  // Six indices are two triangles, and eight are two quads. With both counts equal to 2, the table
  // depends on the count landing in the right column.
  const std::vector<int> six{0, 1, 2, 0, 2, 3};
  const std::vector<int> eight{0, 1, 2, 3, 4, 5, 6, 7};
  // The maker's return value is built directly in the parameter, without a copy, and is destroyed
  // when the call ends. Only the three numbers leave the function.
  const auto heap = [](qzGenericGeometry value) {
    // A by-value geometry is checked where it stands; the counts travel.
    return std::tuple(value.GetTriangleQuantity(), value.GetQuadQuantity(), int(value.getQuadStrips().size()));
  };
  for (const Case& c : {
           Case{"NewTriangles", [&] { return qzGenericGeometry::NewTriangles(vertices(), indexBuffer(six)); }, 2, 0, 0},
           Case{"NewQuads", [&] { return qzGenericGeometry::NewQuads(vertices(), indexBuffer(eight)); }, 0, 2, 0},
           Case{"NewTrianglesAndQuads",
                [&] { return qzGenericGeometry::NewTrianglesAndQuads(vertices(), indexBuffer(six), indexBuffer(eight)); },
                2, 2, 0},
           Case{"NewQuadStrips", [&] { return qzGenericGeometry::NewQuadStrips(vertices(), {}); }, 0, 0, 0},
           Case{"NewQuadStrips, two",
                [&] { return qzGenericGeometry::NewQuadStrips(vertices(), {indexBuffer(eight), indexBuffer(six)}); }, 0, 0,
                2},
       }) {
    SCOPED_TRACE(c.label);
    qzPointer<qzGenericGeometry> geometry(c.make());
    EXPECT_EQ(geometry->GetTriangleQuantity(), c.triangles);
    EXPECT_EQ(geometry->GetQuadQuantity(), c.quads);
    EXPECT_EQ(int(geometry->getQuadStrips().size()), c.strips);
    // The slot a maker was not given is filled with a buffer of no indices and not left null, so
    // code after a maker can ask for its size. A clone differs, as a later test shows.
    EXPECT_NE(geometry->getIndexBuffer(), nullptr);
    EXPECT_NE(geometry->getQuadBuffer(), nullptr);
  }
  // The buffers are held here because the geometries below are short-lived: each gives up its
  // references when destroyed, and the next still needs the same buffers.
  qzPointer<qz::qzVertexBuffer> shared(vertices());
  qzPointer<qz::qzIndexBuffer> triangles(indexBuffer(six)), quads(indexBuffer(eight));
  EXPECT_EQ(heap(qzGenericGeometry::Triangles(shared, triangles)), std::tuple(2, 0, 0));
  EXPECT_EQ(heap(qzGenericGeometry::Quads(shared, quads)), std::tuple(0, 2, 0));
  EXPECT_EQ(heap(qzGenericGeometry::TrianglesAndQuads(shared, triangles, quads)), std::tuple(2, 2, 0));
  EXPECT_EQ(heap(qzGenericGeometry::QuadStrips(shared, {quads.get()})), std::tuple(0, 0, 1));

  // The given buffers are shared: one buffer may fill both slots, and the
  // geometry keeps it alive after the caller lets go.
  qz::qzIndexBuffer* both = indexBuffer(eight);
  qzPointer<qzGenericGeometry> twice(qzGenericGeometry::NewTrianglesAndQuads(vertices(), both, both));
  EXPECT_EQ(twice->getIndexBuffer().get(), both);
  EXPECT_EQ(twice->getQuadBuffer().get(), both);
  // One reference for each slot. The bare pointer does not count, so both references belong to the
  // geometry.
  EXPECT_EQ(both->GetReferences(), 2);
}

TEST(GenericGeometryTest, StripQuadsFollowTheCyclicOrder) {
  // A flat strip 0..5 along x: the quads (0, 1, 3, 2) and (2, 3, 5, 4) face
  // -z (as the same quads given as a quad list do) only in that order.
  const std::vector<tVec> positions{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  // Six indices give (6 - 2) / 2 = 2 quads. The second strip has three indices, one short of a
  // quad, and must be passed over without disturbing the first.
  qzPointer<qzGenericGeometry> strip(qzGenericGeometry::NewQuadStrips(
      vertexBuffer(positions, {.normals = true}), {indexBuffer({0, 1, 2, 3, 4, 5}), indexBuffer({0, 1, 2})}));
  strip->UpdateModelNormals();
  // For the quad (0, 1, 3, 2) the edges from vertex 0 are (0, 1, 0) and (1, 1, 0), with cross
  // product (0, 0, -1). Taken in strip order 0, 1, 2, 3 the outline would cross itself.
  for (int i = 0; i < 6; ++i) expectNear(strip->getVertexBuffer()->Normal3(i), tVec(0, 0, -1));

  qzPointer<qzGenericGeometry> quads(qzGenericGeometry::NewQuads(vertexBuffer(positions, {.normals = true}),
                                                                 indexBuffer({0, 1, 3, 2, 2, 3, 5, 4})));
  int q[4];
  ASSERT_TRUE(quads->GetQuad(1, q[0], q[1], q[2], q[3]));
  // Quad 1 reads indices 4 to 7, which are (2, 3, 5, 4). Eight indices hold two quads, so asking
  // for quad 2 fails.
  EXPECT_EQ(q[2], 5);
  EXPECT_FALSE(quads->GetQuad(2, q[0], q[1], q[2], q[3]));
  quads->UpdateModelNormals();
  for (int i = 0; i < 6; ++i) expectNear(quads->getVertexBuffer()->Normal3(i), tVec(0, 0, -1));

  // A lone short strip adds nothing.
  qzPointer<qzGenericGeometry> shortStrip(
      qzGenericGeometry::NewQuadStrips(vertexBuffer(positions, {.normals = true}), {indexBuffer({0, 1, 2})}));
  shortStrip->UpdateModelNormals();
  expectNear(shortStrip->getVertexBuffer()->Normal3(0), tVec(0, 0, 0));
}

TEST(GenericGeometryTest, AngleWeightedNormals) {
  // A cube corner where three equal right-angled quads meet.
  qzPointer<qzGenericGeometry> cube(
      qzGenericGeometry::NewQuads(vertexBuffer(cubeCorners(), {.normals = true}), indexBuffer(cubeQuads())));
  cube->UpdateMS(true, 0);
  // The three faces each weigh a right angle, so their unit normals add up evenly and each
  // component is 1 / sqrt(3), about 0.577.
  const float k = 1.0f / std::sqrt(3.0f);
  expectNear(cube->getVertexBuffer()->Normal3(0), tVec(-k, -k, -k));
  expectNear(cube->getVertexBuffer()->Normal3(6), tVec(k, k, k));

  // Triangles: the corner angle weighs, not the area. Vertex 0 has a right
  // angle in the XY triangle and a narrow one in the long XZ triangle.
  qzPointer<qzGenericGeometry> fan(qzGenericGeometry::NewTriangles(
      vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {10, 0, -1}}, {.normals = true}),
      indexBuffer({0, 1, 2, 0, 3, 4})));
  fan->UpdateModelNormals();
  // At vertex 0 the weights are about 1.571 for the +z triangle and atan(1 / 10), about 0.0997,
  // for the +y one, giving roughly (0, 0.063, 0.998). By area the second would win with 5 against
  // 0.5, so this differs from the rule used by qzTriMesh.
  const float right = Wm4::Math<float>::HALF_PI, narrow = std::atan(0.1f);
  const tVec expected = tVec(0, narrow, right) / std::sqrt(narrow * narrow + right * right);
  expectNear(fan->getVertexBuffer()->Normal3(0), expected);
}

TEST(GenericGeometryTest, CloneKeepsTheStripCountButNotTheBuffers) {
  qzPointer<qzGenericGeometry> source(qzGenericGeometry::NewQuadStrips(
      vertexBuffer(cubeCorners()), {indexBuffer({0, 1, 2, 3}), indexBuffer({4, 5, 6, 7})}));
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(source->Clone(target));
  qzPointer<qzGenericGeometry> copy(static_cast<qzGenericGeometry*>(target));
  ASSERT_EQ(copy->getQuadStrips().size(), 2u);
  // The clone has two strip entries, both to be filled in later. Code that walks the strips of a
  // clone has to expect null.
  EXPECT_EQ(copy->getQuadStrips()[0], nullptr);
  EXPECT_EQ(copy->getQuadBuffer(), nullptr);
  EXPECT_TRUE(copy->Equals(source));
  // The index buffer is missing here as well, and the count must cope with that and give 0. Equals
  // does not notice the absent buffers.
  EXPECT_EQ(copy->GetTriangleQuantity(), 0);
}

// ------------------------------------------------------------------ lines, points, cube

TEST(LinePointTest, ConstructorsColoursAndComparisons) {
  qzPointer<qz::qzLine> empty(new qz::qzLine(0, 0, false));
  EXPECT_EQ(empty->getVertexBuffer(), nullptr);
  EXPECT_EQ(empty->getIndexBuffer(), nullptr);
  qzPointer<qz::qzLine> line(new qz::qzLine(4, 0, true));
  ASSERT_NE(line->getVertexBuffer(), nullptr);
  EXPECT_EQ(line->getVertexBuffer()->GetVertexQuantity(), 4);
  // Twelve bytes are three floats: a line stores positions and no colours or normals per vertex.
  // Its one colour belongs to the object.
  EXPECT_EQ(line->getVertexBuffer()->GetAttributes().GetChannelQuantityByte(), 12);
  EXPECT_EQ(line->getIndexBuffer(), nullptr);
  EXPECT_TRUE(line->isStrip());
  line->setColor(Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
  // A colour given without alpha is stored as fully opaque.
  EXPECT_EQ(line->getColor(), Wm4::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
  line->setVertexPosition(3, tVec(1, 2, 3));
  expectNear(line->getVertexBuffer()->Position3(3), tVec(1, 2, 3));

  qzPointer<qz::qzLine> strip(new qz::qzLine(3u));
  // Shares both buffers with the first line, so a write through one is seen by the other. The
  // index checks below depend on that.
  qzPointer<qz::qzLine> segments(new qz::qzLine(strip->getVertexBuffer(), strip->getIndexBuffer(), false));
  segments->setDrawMethod(qz::qzLine::DM_DASHED);
  // Draw method is set on one side only and the lines still compare equal, while a different width
  // makes them differ.
  EXPECT_TRUE(segments->Equals(strip));
  segments->setWidth(2.0f);
  EXPECT_FALSE(segments->Equals(strip));
  segments->setIndex(2, 7);
  EXPECT_EQ((*strip->getIndexBuffer())[2], 7);
  // A shared 16-bit buffer is written as 16-bit values, in place.
  qzPointer<qz::qzLine> narrow(new qz::qzLine(strip->getVertexBuffer(), indexBuffer({0, 1, 2, 0}, false), true));
  narrow->setIndex(3, 2);
  // Four 16-bit indices take 8 bytes. A 32-bit write to index 3 would land at byte 12, past the
  // end, and leave this value at 0.
  EXPECT_EQ(narrow->getIndexBuffer()->GetShortData()[3], 2);
  EXPECT_EQ(narrow->getIndexBuffer()->GetShortData()[1], 1);
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(segments->Clone(target));
  qzPointer<qz::qzLine> copy(static_cast<qz::qzLine*>(target));
  // The clone shares the vertices and takes over the draw method and the segment setting.
  EXPECT_EQ(copy->getVertexBuffer().get(), strip->getVertexBuffer().get());
  EXPECT_EQ(copy->getDrawMethod(), qz::qzLine::DM_DASHED);
  EXPECT_FALSE(copy->isStrip());

  qzPointer<qz::qzPoint> points(new qz::qzPoint(3));
  // Each point is indexed by its own number, and the normals start at zero until addNormal sets
  // them.
  const qz::qzIndexBuffer& indices = *points->getIndexBuffer();
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[2], 2);
  expectNear(points->getVertexBuffer()->Normal3(1), tVec(0, 0, 0));
  EXPECT_EQ(points->getWidth(), 4.0f);
  EXPECT_EQ(points->getVisibleColor(), Wm4::ColorRGB(1, 1, 1));
  EXPECT_EQ(points->getHiddenColor(), Wm4::ColorRGB(1, 1, 1));
  points->addNormal(1, tVec(0, 1, 0));
  expectNear(points->getVertexBuffer()->Normal3(1), tVec(0, 1, 0));
  qz::qzRttiInterface* none = nullptr;
  // Points refuse to be cloned, and the target must stay null so that the caller has nothing to
  // release.
  EXPECT_FALSE(points->Clone(none));
  EXPECT_EQ(none, nullptr);
}

TEST(LinePointTest, WritingVerticesDropsTheGPUCopy) {
  struct Renderer : NullDrawingRenderer {
    void initializeHardwareRenderer() override {}
    bool loadGPUData(qz::qzDynamicLoadingResource*, bool) override { return true; }
    // Records the resource and reports success, so the test can count the drops and see their
    // order without a graphics device.
    bool deleteGPUData(qz::qzDynamicLoadingResource* resource) override {
      dropped.push_back(resource);
      return true;
    }
    std::vector<qz::qzDynamicLoadingResource*> dropped;
  } renderer;
  // The renderer is shared by the whole process while this one lives on the stack. It must be
  // unset before the function ends, or later tests would call a destroyed object.
  qz::qzRendererInterface::SetHardwareRenderer(&renderer);
  qzPointer<qz::qzLine> line(new qz::qzLine(2u));
  qzPointer<qz::qzPoint> points(new qz::qzPoint(2));
  line->addPoint(1, tVec(1, 0, 0));
  points->addPoint(0, tVec(1, 0, 0));
  points->addNormal(0, tVec(1, 0, 0));
  // Done before the first ASSERT, which returns at once on failure, and before the line and points
  // are destroyed, so that their clean-up does not reach this renderer.
  qz::qzRendererInterface::SetHardwareRenderer(nullptr);
  // Three writes give three drops: each write lets go of the GPU copy, even when the same buffer
  // was dropped just before.
  ASSERT_EQ(renderer.dropped.size(), 3u);
  EXPECT_EQ(renderer.dropped[0], static_cast<qz::qzDynamicLoadingResource*>(line->getVertexBuffer().get()));
  EXPECT_EQ(renderer.dropped[2], static_cast<qz::qzDynamicLoadingResource*>(points->getVertexBuffer().get()));
}

TEST(SelectionCubeTest, FacesEdgesAndDefaults) {
  qzPointer<qz::qzSelectionCube> cube(new qz::qzSelectionCube());
  const qz::qzVertexBuffer& v = *cube->getVertexBuffer();
  ASSERT_EQ(v.GetVertexQuantity(), 24);
  EXPECT_EQ(cube->getIndexBuffer()->GetIndexQuantity(), 36);
  const qz::qzIndexBuffer& edges = *cube->getEdgeBuffer();
  ASSERT_EQ(edges.GetIndexQuantity(), 24);
  // Each face has its own four vertices, 6 * 4 = 24, because the face number is stored per vertex:
  // vertex 9 belongs to face 9 / 4 = 2. Sharing corners would leave room for one number only.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(v.UserInt1(0, i), i / 4) << "vertex " << i;
  for (int e = 0; e < 12; ++e) {
    const tVec d = v.Position3(edges[2 * e]) - v.Position3(edges[2 * e + 1]);
    // The ends of a cube edge differ in exactly one coordinate; two would mean a diagonal of a
    // face, three one through the cube.
    EXPECT_EQ((d[0] != 0) + (d[1] != 0) + (d[2] != 0), 1) << "edge " << e;
  }
  // Every face's triangles lie in the face's plane and face outwards.
  for (int t = 0; t < 12; ++t) {
    const qz::qzIndexBuffer& list = *cube->getIndexBuffer();
    const tVec a = v.Position3(list[3 * t]), b = v.Position3(list[3 * t + 1]), c = v.Position3(list[3 * t + 2]);
    // The sum of the corners points from the origin to the middle of the triangle. For a cube
    // around the origin that is outwards, so a positive product means the winding faces outwards.
    EXPECT_GT((b - a).Cross(c - a).Dot(a + b + c), 0.0f) << "triangle " << t;
  }
  for (int f = 0; f < qz::qzSelectionCube::kFaces; ++f) EXPECT_EQ(cube->getFaceColor(f), Wm4::ColorRGB(1, 1, 1));
  EXPECT_EQ(cube->getEdgeColor(), Wm4::ColorRGB(1, 1, 1));
  EXPECT_EQ(cube->getFrontDepthFaceTransparency(), 0.5f);
  EXPECT_EQ(cube->getBackDepthFaceTransparency(), 0.1f);
  qz::qzRttiInterface* none = nullptr;
  // Like points, the selection cube refuses to be cloned.
  EXPECT_FALSE(cube->Clone(none));
}

} // namespace
