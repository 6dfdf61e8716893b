// Tessellations into geometries over the scripted kit: buffers and their
// offsets, data types, refused faces, material groups and their names,
// face geometries shared between bodies.

#include "CaoDriverFixture.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstring>

namespace qzcttest {
namespace {

using qz::qzGeometry;
using qz::qzNode;

// Packs the values into raw bytes in the machine's own byte order, the form in which a
// Tessellation holds its buffers. T sets the width and must be given: three std::uint16_t values
// make 6 bytes. It must be trivially copyable, because the values are copied with memcpy.
template <class T> std::vector<unsigned char> bytes(std::initializer_list<T> values) {
  std::vector<unsigned char> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// A test scripts faces, hands them to partWith(), loads, and then reads the result through
// geometries().
class CaoGeometryTest : public CaoDriverTest {
protected:
  /// The geometries of the body node of the part at the top.
  std::vector<qzGeometry*> geometries() const {
    // A missing top node or a part without children gives an empty list, so the size checks of the
    // tests fail cleanly. The pointers belong to the loaded scene, so fetch them again after
    // another load.
    std::vector<qzGeometry*> found;
    qzNode* part = topNode();
    if (!part || part->getNbChildren() == 0) return found;
    // Only the first body is looked at, and the casts are unchecked: the children of that body
    // must all be geometries.
    auto* body = static_cast<qzNode*>(part->getChild(0));
    for (int i = 0; i < body->getNbChildren(); ++i) found.push_back(static_cast<qzGeometry*>(body->getChild(i)));
    return found;
  }
  // Copies the indices out, so that they can be compared with a plain list in one step.
  std::vector<int> indicesOf(const qzGeometry* geometry) const {
    const qz::qzIndexBuffer& buffer = *geometry->getIndexBuffer();
    return std::vector<int>(buffer.getData(), buffer.getData() + buffer.GetIndexQuantity());
  }
  // The faces must already be in the kit, since the body refers to them by id. Tests that script
  // several parts clear kit->objects first and make the faces anew.
  void partWith(std::vector<u64> faces, const std::string& bodyName = "") {
    kit->mainObject = kit->component(kPart, "P", {kit->body(std::move(faces), bodyName)});
  }
};

TEST_F(CaoGeometryTest, FacesOfAGroupFollowEachOther) {
  partWith({kit->fan(3), kit->fan(4)});
  ASSERT_TRUE(load());
  const auto found = geometries();
  ASSERT_EQ(found.size(), 1u);
  // The indices of a later face are shifted by the vertices before it. The fan of four has the
  // triangles 0, 1, 2 and 0, 2, 3; after the three vertices of the first face they become 3, 4, 5
  // and 3, 5, 6.
  EXPECT_EQ(indicesOf(found[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  const qz::qzVertexBuffer& vertices = *found[0]->getVertexBuffer();
  ASSERT_EQ(vertices.GetVertexQuantity(), 7);
  // Vertex 3 is the first vertex of the second face, so its position shows that the vertex data is
  // shifted in step with the indices.
  EXPECT_EQ(vertices.Position3(3), Wm4::Vector3<float>(0, 0, 0));
  EXPECT_EQ(vertices.Position3(4), Wm4::Vector3<float>(1, 1, 0));
  EXPECT_EQ(found[0]->GetTriangleQuantity(), 3);
  // Each tessellation has to be given back to the kit, one per face.
  EXPECT_EQ(kit->tessellationsCleaned, 2);
}

TEST_F(CaoGeometryTest, AFaceMeshedToNothingLeavesTheOthersOfItsGroup) {
  const u64 empty = kit->fan(3);
  Tessellation& nothing = kit->at(empty).tessellation;
  // Counts and buffers are emptied together, so the face is consistent and merely empty. A count
  // without its data would be refused instead.
  nothing.vertexCount = nothing.normalCount = nothing.indexCount = 0;
  nothing.vertices.clear();
  nothing.normals.clear();
  nothing.indices.clear();
  partWith({kit->fan(3), empty, kit->fan(4)});
  ASSERT_TRUE(load());
  EXPECT_TRUE(errors().empty());
  const auto found = geometries();
  ASSERT_EQ(found.size(), 1u);
  // The same indices as without the empty face: it moves the offset by 0, so the third face still
  // starts at vertex 3.
  EXPECT_EQ(indicesOf(found[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  EXPECT_EQ(found[0]->getVertexBuffer()->GetVertexQuantity(), 7);
  // The empty tessellation is given back as well.
  EXPECT_EQ(kit->tessellationsCleaned, 3);
}

TEST_F(CaoGeometryTest, DataTypesAndASharedNormal) {
  KitObject face;
  face.type = kFace;
  Tessellation& t = face.tessellation;
  // Four vertices but one normal: the single normal must be repeated for all four.
  t.vertexCount = 4;
  t.normalCount = 1;
  t.indexCount = 6;
  t.vertexType = 10;
  // Type 10 carries doubles, which end up as floats in the vertex buffer. The last value, 0.5, is
  // exact in both.
  t.vertices = bytes<double>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5});
  t.normalType = 4;
  // Type 4 carries 16-bit integers. They are converted as they are, without scaling to unit
  // length, so (0, -3, 7) comes out unchanged.
  t.normals = bytes<std::int16_t>({0, -3, 7});
  for (int indexType : {1, 3, 5}) {
    SCOPED_TRACE(indexType);
    t.indexType = indexType;
    // The width of the data must follow indexType: 1 is read as 8-bit, 3 as 16-bit and 5 as 32-bit
    // indices. t refers to the local face, so the change has to come before the face is added to
    // the kit.
    t.indices = indexType == 1   ? bytes<std::uint8_t>({0, 1, 2, 0, 2, 3})
                : indexType == 3 ? bytes<std::uint16_t>({0, 1, 2, 0, 2, 3})
                                 : bytes<std::uint32_t>({0, 1, 2, 0, 2, 3});
    kit->objects.clear();
    partWith({kit->add(face)});
    ASSERT_TRUE(load());
    const auto found = geometries();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(indicesOf(found[0]), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    const qz::qzVertexBuffer& vertices = *found[0]->getVertexBuffer();
    EXPECT_EQ(vertices.Position3(3), Wm4::Vector3<float>(0, 1, 0.5f));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vertices.Normal3(i), Wm4::Vector3<float>(0, -3, 7));
  }
}

TEST_F(CaoGeometryTest, InconsistentFacesAreRefused) {
  struct Case {
    const char* name;
    // Each function spoils one aspect of an otherwise valid fan of four vertices, so the expected
    // line can be traced to that aspect.
    void (*damage)(Tessellation&);
    const char* line;
  };
  // With four vertices, index 4 is the first invalid one. 0xFFFFFFF0 would be -16 as a signed
  // number and slip past a signed comparison with the count. The number of normals must be 1 or
  // the vertex count, so 2 is a mismatch.
  const Case cases[] = {
      {"index at the vertex count", [](Tessellation& t) { t.indices = bytes<std::uint32_t>({0, 1, 4}); },
       "qzCaoMeshDriver::addFace : Ignoring face, no valid information"},
      {"huge index", [](Tessellation& t) { t.indices = bytes<std::uint32_t>({0, 1, 0xFFFFFFF0u}); },
       "qzCaoMeshDriver::addFace : Ignoring face, no valid information"},
      {"normal type without normals", [](Tessellation& t) { t.normals.clear(); },
       "qzCaoMeshDriver::addFace : Ignoring face, no valid information"},
      {"no normal type", [](Tessellation& t) { t.normalType = 0; },
       "qzCaoMeshDriver::addFace : Ignoring face, no valid information"},
      {"two normals for four vertices",
       [](Tessellation& t) { t.normalCount = 2; }, "qzCaoMeshDriver::addFace : Ignoring face, normal number mismatch"},
      {"byte normals", [](Tessellation& t) { t.normalType = 2; }, "Tesselation normal byte called (not supported)"},
      {"unknown normals", [](Tessellation& t) { t.normalType = 5; }, "Tesselation normal error (unknown format)"},
      {"unknown vertices", [](Tessellation& t) { t.vertexType = 4; }, "Tesselation vertex error (unknown format)"},
      {"unknown indices", [](Tessellation& t) { t.indexType = 9; }, "Tesselation index error (unknown format)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit->objects.clear();
    const u64 face = kit->fan(4);
    c.damage(kit->at(face).tessellation);
    partWith({face});
    // The capture must be in place before the load, because the reason for a refusal goes to the
    // console.
    ConsoleCapture lines;
    EXPECT_FALSE(load());
    EXPECT_TRUE(lines.has(c.line)) << lines.text();
    // The only face is refused, so the body has nothing left and the load fails. The error list
    // carries just the general message with code 5.
    EXPECT_EQ(errors(), (std::vector<qz::qzErrorMessage>{{5, -1, "Fail to parse main object"}}));
    // A refused face must still give its tessellation back.
    EXPECT_EQ(kit->tessellationsCleaned, kit->tessellationsAsked);
  }
}

TEST_F(CaoGeometryTest, GroupBuffersBeyondWhatTheyCanHoldAreRefused) {
  const u64 face = kit->fan(3);
  // Only the count is raised; the data stays that of three vertices, so the refusal must come
  // before anything is copied. Together with the second face the total is 4294967295 + 3 =
  // 4294967298, which in 32 bits would wrap to 2 and look harmless.
  kit->at(face).tessellation.vertexCount = 0xFFFFFFFFu;
  partWith({face, kit->fan(3)});
  ConsoleCapture lines;
  EXPECT_FALSE(load());
  EXPECT_NE(lines.text().find("no buffers for 4294967298 vertices"), std::string::npos) << lines.text();
}

TEST_F(CaoGeometryTest, MaterialGroupsAreNamedInMaterialOrder) {
  kit->materials[1].diffuse[0] = 0.9f;
  kit->materials[2].diffuse[0] = 0.1f;
  // Another kit material that compares equal to the first joins its group.
  kit->materials[3].diffuse[0] = 0.9f;
  // Run once with a named body and once with a nameless one, where FACEGROUP takes the place of
  // the name.
  for (const std::string name : {"Body", ""}) {
    SCOPED_TRACE(name);
    kit->objects.clear();
    std::vector<u64> faces{kit->fan(3), kit->fan(4), kit->fan(5)};
    // The faces have 3, 4 and 5 vertices, so the vertex count of a group tells which faces went
    // into it.
    kit->at(faces[0]).materialId = 1;
    kit->at(faces[1]).materialId = 2;
    kit->at(faces[2]).materialId = 3;
    partWith(faces, name);
    ASSERT_TRUE(load());
    const auto found = geometries();
    // Three kit materials but two groups, since materials 1 and 3 compare equal.
    ASSERT_EQ(found.size(), 2u);
    const std::string stem = name.empty() ? "FACEGROUP" : name;
    EXPECT_EQ(found[0]->GetName(), stem + "-0");
    EXPECT_EQ(found[1]->GetName(), stem + "-1");
    // Diffuse colours compare as raw bytes, not as numbers.
    EXPECT_TRUE(qz::qzCaoMeshDriver::lessMaterial(found[0]->getMaterialState(), found[1]->getMaterialState()));
    // Finds the group by its colour and not by a fixed position, because byte order is not numeric
    // order. On a little-endian machine 0.9f is stored as 66 66 66 3F and 0.1f as CD CC CC 3D, so
    // 0.9f sorts first when compared from the first byte.
    const int twoFaces = found[0]->getMaterialState()->getDiffuse()[0] == 0.9f ? 0 : 1;
    // The first and third face share this group, 3 + 5 = 8 vertices; the second face stays alone
    // with 4.
    EXPECT_EQ(found[twoFaces]->getVertexBuffer()->GetVertexQuantity(), 3 + 5);
    EXPECT_EQ(found[1 - twoFaces]->getVertexBuffer()->GetVertexQuantity(), 4);
  }
}

TEST_F(CaoGeometryTest, OneGroupTakesTheBodyName) {
  for (const std::string name : {"Body", ""}) {
    kit->objects.clear();
    partWith({kit->fan(3), kit->fan(3)}, name);
    ASSERT_TRUE(load());
    ASSERT_EQ(geometries().size(), 1u);
    // A single group gets no number after the body name, unlike the -0 and -1 of several groups.
    EXPECT_EQ(geometries()[0]->GetName(), name.empty() ? "BODY-1" : name);
  }
}

TEST_F(CaoGeometryTest, MaterialOrderIgnoresEmissiveGlowAndId) {
  qz::qzPointer<qz::qzMaterialState> a = new qz::qzMaterialState(), b = new qz::qzMaterialState();
  b->setEmissive(Wm4::ColorRGB(1, 0, 0));
  b->setGlow(true);
  b->setMaterialId(7);
  // Neither being less than the other is what makes two materials equal for grouping. Faces whose
  // materials differ only in emissive, glow or id would therefore land in one group.
  EXPECT_FALSE(qz::qzCaoMeshDriver::lessMaterial(a.get(), b.get()));
  EXPECT_FALSE(qz::qzCaoMeshDriver::lessMaterial(b.get(), a.get()));
  b->setAmbient(Wm4::ColorRGB(0.5f, 0, 0));
  EXPECT_TRUE(qz::qzCaoMeshDriver::lessMaterial(a.get(), b.get()));
  // A null material sorts after a real one. The reverse call must answer false, or the order would
  // not be a valid one for sorting.
  EXPECT_TRUE(qz::qzCaoMeshDriver::lessMaterial(a.get(), nullptr));
  EXPECT_FALSE(qz::qzCaoMeshDriver::lessMaterial(nullptr, a.get()));
}

TEST_F(CaoGeometryTest, ColourAndMaterialMapping) {
  kit->materials[4] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}, 30, 0.25f, false};
  kit->colors[6] = {1, 0.5f, 0};
  const u64 fromMaterial = kit->fan(3);
  // One face gets its look from a kit material, the other from a plain kit colour, so both paths
  // run in one load.
  kit->at(fromMaterial).materialId = 4;
  const u64 fromColour = kit->fan(3);
  kit->at(fromColour).colorId = 6;
  qz::qzPointer<qz::qzMaterialState> defaults = new qz::qzMaterialState();
  // Values unlike those of the kit material, so the checks can tell which source a value came
  // from: shininess 12 here against 30 there.
  defaults->setSpecularLevel(0.75f);
  defaults->setShininess(12);
  // Must be set before the load, which fills in from it what the kit doesn't give.
  driver.setDefaultMaterial(defaults.get());
  partWith({fromMaterial, fromColour});
  ASSERT_TRUE(load());
  const auto found = geometries();
  ASSERT_EQ(found.size(), 2u);
  // The groups come in material order: tell them apart by their alpha.
  const int fromKitMaterial = found[0]->getMaterialState()->getAlpha() == 1 ? 1 : 0;
  const qz::qzMaterialState* material = found[fromKitMaterial]->getMaterialState();
  const qz::qzMaterialState* colour = found[1 - fromKitMaterial]->getMaterialState();
  EXPECT_EQ(material->getDiffuse(), Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(material->getAmbient(), Wm4::ColorRGB(0.4f, 0.5f, 0.6f));
  EXPECT_EQ(material->getSpecular(), Wm4::ColorRGB(0.7f, 0.8f, 0.9f));
  EXPECT_EQ(material->getShininess(), 30);
  EXPECT_EQ(material->getAlpha(), 0.25f);
  // The kit material brings its own shininess but no specular level, so this value comes from the
  // default material.
  EXPECT_EQ(material->getSpecularLevel(), 0.75f);
  EXPECT_EQ(colour->getDiffuse(), Wm4::ColorRGB(1, 0.5f, 0));
  // A plain colour sets the diffuse part only; shininess and specular level stay those of the
  // default material.
  EXPECT_EQ(colour->getShininess(), 12);
  EXPECT_EQ(colour->getAlpha(), 1);
  EXPECT_EQ(colour->getSpecularLevel(), 0.75f);
}

TEST_F(CaoGeometryTest, WithoutGeometryNoTessellationIsAsked) {
  kit->materials[1].diffuse[0] = 0.9f;
  std::vector<u64> faces{kit->fan(3), kit->fan(4)};
  kit->at(faces[0]).materialId = 1;
  partWith(faces);
  qz::qzVariant::qzVariantMapImpl options;
  options[qz::qzMeshManager::sOptionLoadGeometry] = false;
  ASSERT_TRUE(load(options));
  const auto found = geometries();
  // The faces are still grouped by material, so the structure and the materials are there even
  // though no buffers are filled.
  ASSERT_EQ(found.size(), 2u);
  for (const qzGeometry* geometry : found) EXPECT_EQ(geometry->getVertexBuffer(), nullptr);
  // Skipping geometry must avoid the kit's meshing itself, not just drop its result.
  EXPECT_EQ(kit->tessellationsAsked, 0);
}

TEST_F(CaoGeometryTest, AFaceInTwoBodiesIsBuiltOnce) {
  // The same face id is put into both bodies.
  const u64 shared = kit->fan(4);
  kit->mainObject = kit->component(kPart, "P", {kit->body({shared}, "B1"), kit->body({shared}, "B2")});
  ASSERT_TRUE(load());
  qzNode* part = topNode();
  ASSERT_EQ(part->getNbChildren(), 2);
  auto* first = static_cast<qzGeometry*>(static_cast<qzNode*>(part->getChild(0))->getChild(0));
  auto* second = static_cast<qzGeometry*>(static_cast<qzNode*>(part->getChild(1))->getChild(0));
  // Each body needs a geometry of its own, as the names differ, while the buffers and the material
  // behind them are the same objects.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getVertexBuffer().get(), second->getVertexBuffer().get());
  EXPECT_EQ(first->getIndexBuffer().get(), second->getIndexBuffer().get());
  EXPECT_EQ(first->getMaterialState(), second->getMaterialState());
  EXPECT_EQ(first->GetName(), "B1");
  EXPECT_EQ(second->GetName(), "B2");
  // The second body takes the result of the first, so the kit is asked once for two uses.
  EXPECT_EQ(kit->tessellationsAsked, 1);
}

TEST_F(CaoGeometryTest, CloneForInstancingSharesBuffersInChildOrder) {
  partWith({kit->fan(3)});
  ASSERT_TRUE(load());
  qzNode* body = static_cast<qzNode*>(topNode()->getChild(0));
  // Geometries without buffers, placed after the loaded one: the clone must cope with null buffers
  // and keep all three in order.
  qz::qzPointer<qzGeometry> extra[2] = {new qzGeometry(), new qzGeometry()};
  extra[0]->SetName("second");
  extra[1]->SetName("third");
  for (auto& geometry : extra) body->attachChild(geometry.get());
  qz::qzPointer<qz::qzSpatial> clone = driver.cloneForInstancing(body);
  // The clone is returned as a plain spatial, so its type is checked before the cast below.
  ASSERT_TRUE(clone && clone->IsDerived(qzNode::TYPE));
  auto* copy = static_cast<qzNode*>(clone.get());
  ASSERT_EQ(copy->getNbChildren(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* from = static_cast<qzGeometry*>(body->getChild(i));
    auto* to = static_cast<qzGeometry*>(copy->getChild(i));
    ASSERT_NE(to, nullptr);
    // A new geometry object with the same name that points to the same vertex buffer: cloning
    // copies the node structure and not the mesh data.
    EXPECT_NE(from, to);
    EXPECT_EQ(to->GetName(), from->GetName());
    EXPECT_EQ(to->getVertexBuffer().get(), from->getVertexBuffer().get());
  }
}

} // namespace
} // namespace qzcttest
