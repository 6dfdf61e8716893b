// Mesh conversion on SDK meshes built in memory: fan triangulation, the
// weld of corners by their indices, mapping and reference modes, material
// groups, defaults for indices outside their arrays, UV sets, shared meshes
// and computed normals.

#include "ImportTestSupport.h"

#include <qzSceneGraph/qzMaterialState.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace fbximport;

namespace {

// Calls the mesh conversion directly, without walking a scene. One context lives for the whole
// test, so its mesh cache carries over between convert() calls within a test, and gtest builds a
// new fixture, thus an empty cache, for the next test.
class FbxMeshConversion : public ::testing::Test {
protected:
  FbxMeshConversion() : mManager(newManager()), mContext(mDriver, false) {
    mScene = FbxScene::Create(mManager.get(), "scene");
  }

  qz::qzFbxImportContext::tData& data() { return qz::qzFbxImportContext::tData::Of(mContext); }

  /// Entries of fresh materials, named m0, m1, ...
  std::vector<tEntry> entries(int count) {
    // Two calls give materials with equal names but different objects. The tests compare
    // addresses, so they can tell which call's slots a geometry took.
    std::vector<tEntry> made;
    for (int i = 0; i < count; ++i) {
      tEntry entry;
      entry.material = new qz::qzMaterialState();
      entry.material->SetName("m" + std::to_string(i));
      made.push_back(entry);
    }
    return made;
  }

  qz::qzPointer<qz::qzSpatial> convert(FbxMesh* mesh, const std::vector<tEntry>& slots) {
    return data().convertMesh(*mesh, slots);
  }

  /// The lone geometry a mesh of one material converts to.
  qz::qzGeometry* single(FbxMesh* mesh) {
    // The member keeps the converted mesh alive behind the raw pointer returned here. The next
    // call, or any other assignment to mKeep, may release it.
    mKeep = convert(mesh, entries(1));
    // Several material groups convert to a node instead of a geometry; that case gives null here
    // rather than a wrong cast.
    if (!mKeep || !mKeep->IsDerived(qz::qzGeometry::TYPE)) return nullptr;
    return static_cast<qz::qzGeometry*>(mKeep.get());
  }

  std::vector<qz::qzErrorMessage> messages() { return messagesOf(mDriver); }

  // Adds as many layers as are needed to reach the index, so a test may ask for layer 4 directly
  // on a mesh that has fewer.
  FbxLayer& layer(FbxMesh* mesh, int index = 0) {
    while (mesh->GetLayerCount() <= index) mesh->CreateLayer();
    return *mesh->GetLayer(index);
  }

  // Fills a layer element but does not attach it: the caller passes the result to the matching
  // setter of a layer. The index list is left empty for direct mode.
  template <class Element>
  Element* element(FbxMesh* mesh, FbxLayerElement::EMappingMode mapping, FbxLayerElement::EReferenceMode reference,
                   const std::vector<FbxVector4>& direct, const std::vector<int>& index = {}) {
    Element* made = Element::Create(mesh, "");
    made->SetMappingMode(mapping);
    made->SetReferenceMode(reference);
    for (const FbxVector4& item : direct) made->GetDirectArray().Add(item);
    for (int i : index) made->GetIndexArray().Add(i);
    return made;
  }

  // No direct array is filled, as the index values themselves name the slots passed to convert().
  // Unlike element(), this attaches the result, to layer 0.
  FbxLayerElementMaterial* materialsOf(FbxMesh* mesh, FbxLayerElement::EMappingMode mapping,
                                       FbxLayerElement::EReferenceMode reference, const std::vector<int>& index) {
    FbxLayerElementMaterial* made = FbxLayerElementMaterial::Create(mesh, "");
    made->SetMappingMode(mapping);
    made->SetReferenceMode(reference);
    for (int i : index) made->GetIndexArray().Add(i);
    layer(mesh).SetMaterials(made);
    return made;
  }

  // By control point and direct: item i belongs to control point i, so the list needs as many
  // items as the mesh has points.
  FbxLayerElementUV* uvSet(FbxMesh* mesh, int layerIndex, const char* name, const std::vector<FbxVector2>& direct) {
    FbxLayerElementUV* uvs = FbxLayerElementUV::Create(mesh, name);
    uvs->SetMappingMode(FbxLayerElement::eByControlPoint);
    uvs->SetReferenceMode(FbxLayerElement::eDirect);
    for (const FbxVector2& item : direct) uvs->GetDirectArray().Add(item);
    layer(mesh, layerIndex).SetUVs(uvs, FbxLayerElement::eTextureDiffuse);
    return uvs;
  }

  std::unique_ptr<FbxManager, ManagerDeleter> mManager;
  FbxScene* mScene = nullptr;
  qz::qzFBXMeshDriver mDriver;
  // Must stay declared after mDriver: members are built in declaration order, and the context is
  // constructed from the driver. It is also destroyed before it.
  qz::qzFbxImportContext mContext;
  qz::qzPointer<qz::qzSpatial> mKeep;
};

const std::vector<double> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<double> kPentagon = {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0};

Wm4::Vector3<float> normalOf(const qz::qzGeometry& geometry, int vertex) {
  return geometry.getVertexBuffer()->Normal3(vertex);
}

} // namespace

TEST_F(FbxMeshConversion, PolygonsAreFannedFromTheirFirstCorner) {
  // A polygon of n corners gives n - 2 triangles (0, i, i + 1): the pentagon gives 3 triangles and
  // 9 indices, starting at corner 0 each time.
  struct Case {
    const char* name;
    std::vector<double> points;
    std::vector<int> polygon;
    std::vector<int> triangles;
  } cases[] = {
      {"triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 1, 2}},
      {"quad", kSquare, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
      {"pentagon", kPentagon, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
  };
  for (const Case& c : cases) {
    qz::qzGeometry* geometry = single(addMesh(*mScene, c.points, {c.polygon}, c.name));
    ASSERT_NE(geometry, nullptr) << c.name;
    EXPECT_EQ(indicesOf(*geometry), c.triangles) << c.name;
    // One vertex per corner of the polygon, not per triangle corner: the pentagon's 9 indices
    // share 5 vertices.
    EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), int(c.polygon.size())) << c.name;
  }
}

TEST_F(FbxMeshConversion, APolygonOfFewerThanThreeCornersIsDroppedWithCodeZero) {
  qz::qzGeometry* geometry = single(addMesh(*mScene, kSquare, {{0, 1}, {0, 1, 2}}));
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(indicesOf(*geometry), (std::vector<int>{0, 1, 2}));
  const auto list = messages();
  // Exactly one message, for the polygon of two corners; the triangle after it converts without
  // any.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mCode, 0);
  EXPECT_EQ(list[0].mLine, -1);
}

TEST_F(FbxMeshConversion, CornersShareAVertexExactlyWhenEveryIndexAgrees) {
  // All normals have the same value on purpose. A weld that compared values would give 4 vertices
  // in both cases; only one that compares indices gives 6 in the second.
  const FbxVector4 up(0, 0, 1, 0);
  struct Case {
    const char* name;
    FbxLayerElement::EMappingMode mapping;
    int normals;
    int vertices;
  } cases[] = {
      // Four control points, normals per control point: one vertex each.
      {"by control point", FbxLayerElement::eByControlPoint, 4, 4},
      // Control points 0 and 2 are corners of both triangles, each with a
      // normal index of its own: six vertices.
      {"by polygon vertex", FbxLayerElement::eByPolygonVertex, 6, 6},
  };
  for (const Case& c : cases) {
    FbxMesh* mesh = addMesh(*mScene, kSquare, {{0, 1, 2}, {0, 2, 3}}, c.name);
    layer(mesh).SetNormals(element<FbxLayerElementNormal>(mesh, c.mapping, FbxLayerElement::eDirect,
                                                          std::vector<FbxVector4>(std::size_t(c.normals), up)));
    qz::qzGeometry* geometry = single(mesh);
    ASSERT_NE(geometry, nullptr) << c.name;
    EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), c.vertices) << c.name;
    // Welding changes the number of vertices, not of indices: two triangles keep 6 either way.
    EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 6) << c.name;
  }
}

TEST_F(FbxMeshConversion, PerPolygonNormalsInIndexToDirectModeGiveEachPolygonItsEntry) {
  FbxMesh* mesh = addMesh(*mScene, kSquare, {{0, 1, 2}, {0, 2, 3}});
  // The index array is crossed: polygon 0 reads index 1 and so the direct entry (0, 1, 0), polygon
  // 1 reads index 0 and so (1, 0, 0). Reading the direct array without the indices would swap the
  // two and fail.
  layer(mesh).SetNormals(element<FbxLayerElementNormal>(mesh, FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect,
                                                        {FbxVector4(1, 0, 0, 0), FbxVector4(0, 1, 0, 0)}, {1, 0}));
  qz::qzGeometry* geometry = single(mesh);
  ASSERT_NE(geometry, nullptr);
  const std::vector<int> triangles = indicesOf(*geometry);
  ASSERT_EQ(triangles.size(), 6u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(normalOf(*geometry, triangles[std::size_t(k)]), Wm4::Vector3<float>(0, 1, 0)) << "polygon 0";
    EXPECT_EQ(normalOf(*geometry, triangles[std::size_t(3 + k)]), Wm4::Vector3<float>(1, 0, 0)) << "polygon 1";
  }
}

TEST_F(FbxMeshConversion, IndicesOutsideTheirArraysTakeTheDefaults) {
  // Corner 1's normal index names no direct entry, corner 2's index-array
  // entry is missing; the control point 7 does not exist; the material
  // index 5 names no slot.
  FbxMesh* mesh = addMesh(*mScene, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 7}});
  // One direct entry and two indices for three corners. Corner 0 reads index 0, which is valid;
  // corner 1 reads 9, beyond the single entry; corner 2 has no index at all.
  layer(mesh).SetNormals(element<FbxLayerElementNormal>(mesh, FbxLayerElement::eByPolygonVertex,
                                                        FbxLayerElement::eIndexToDirect, {FbxVector4(0, 0, 1, 0)},
                                                        {0, 9}));
  materialsOf(mesh, FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect, {5});
  const auto slots = entries(2);
  mKeep = convert(mesh, slots);
  ASSERT_TRUE(mKeep && mKeep->IsDerived(qz::qzGeometry::TYPE));
  auto& geometry = static_cast<qz::qzGeometry&>(*mKeep);
  // Material index 5 with two slots falls back to slot 0, so the polygon is kept instead of
  // dropped.
  EXPECT_EQ(geometry.getMaterialState(), slots[0].material.get());
  const qz::qzVertexBuffer& vertices = *geometry.getVertexBuffer();
  // Corner 2 falls back to the origin, where corner 0 already lies, yet they stay separate
  // vertices because their indices differ.
  ASSERT_EQ(vertices.GetVertexQuantity(), 3);
  // Vertices are looked up through the triangle's indices, so the checks do not depend on the
  // order in which the weld numbers them.
  const std::vector<int> triangle = indicesOf(geometry);
  EXPECT_EQ(vertices.Normal3(triangle[0]), Wm4::Vector3<float>(0, 0, 1));
  EXPECT_EQ(vertices.Normal3(triangle[1]), Wm4::Vector3<float>(1, 0, 0)) << "direct index beyond the normals";
  EXPECT_EQ(vertices.Normal3(triangle[2]), Wm4::Vector3<float>(1, 0, 0)) << "index-array entry beyond the array";
  EXPECT_EQ(vertices.Position3(triangle[2]), Wm4::Vector3<float>(0, 0, 0)) << "control point beyond the count";
  EXPECT_EQ(vertices.Position3(triangle[1]), Wm4::Vector3<float>(1, 0, 0));
}

TEST_F(FbxMeshConversion, OnlyMaterialGroupsWithPolygonsGiveGeometries) {
  FbxMesh* mesh = addMesh(*mScene, kSquare, {{0, 1, 2}, {0, 2, 3}});
  // Both polygons use slot 1, so slot 0 has no group. One group left means the result is a plain
  // geometry, not a node with one child.
  materialsOf(mesh, FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect, {1, 1});
  const auto slots = entries(2);
  mKeep = convert(mesh, slots);
  ASSERT_TRUE(mKeep && mKeep->IsDerived(qz::qzGeometry::TYPE));
  EXPECT_EQ(static_cast<qz::qzGeometry&>(*mKeep).getMaterialState(), slots[1].material.get());

  // Both groups used: a node of two geometries in group order.
  FbxMesh* both = addMesh(*mScene, kSquare, {{0, 1, 2}, {0, 2, 3}}, "both");
  // Polygon 0 uses slot 1 and polygon 1 uses slot 0, so the order of slots and the order of
  // polygons differ. The children must follow the slots: child 0 holds polygon 1, and child 1
  // holds polygon 0.
  materialsOf(both, FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect, {1, 0});
  mKeep = convert(both, slots);
  qz::qzNode* node = asNode(mKeep.get());
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->getNbChildren(), 2);
  EXPECT_EQ(static_cast<qz::qzGeometry*>(node->getChild(0))->getMaterialState(), slots[0].material.get());
  EXPECT_EQ(static_cast<qz::qzGeometry*>(node->getChild(1))->getMaterialState(), slots[1].material.get());
  EXPECT_EQ(indicesOf(*static_cast<qz::qzGeometry*>(node->getChild(1))), (std::vector<int>{0, 1, 2}));
}

TEST_F(FbxMeshConversion, AMeshUsedSeveralTimesIsConvertedOnceAndCopiesShareItsBuffers) {
  FbxMesh* mesh = addMesh(*mScene, kSquare, {{0, 1, 2, 3}});
  const auto first = entries(1);
  const auto second = entries(1);
  const qz::qzPointer<qz::qzSpatial> original = convert(mesh, first);
  const qz::qzPointer<qz::qzSpatial> copy = convert(mesh, second);
  // The slots are those of the first call again, but the result must still be a new object: the
  // cache shares buffers, not the spatial handed out earlier.
  const qz::qzPointer<qz::qzSpatial> third = convert(mesh, first);
  ASSERT_TRUE(original && copy && third);
  EXPECT_NE(original.get(), copy.get());
  EXPECT_NE(copy.get(), third.get());
  auto& a = static_cast<qz::qzGeometry&>(*original);
  auto& b = static_cast<qz::qzGeometry&>(*copy);
  auto& c = static_cast<qz::qzGeometry&>(*third);
  EXPECT_EQ(a.getVertexBuffer().get(), b.getVertexBuffer().get());
  EXPECT_EQ(a.getIndexBuffer().get(), c.getIndexBuffer().get());
  EXPECT_EQ(a.getMaterialState(), first[0].material.get());
  EXPECT_EQ(b.getMaterialState(), second[0].material.get());
  EXPECT_EQ(c.getMaterialState(), first[0].material.get());
  // Three calls, one entry: the mesh was built once, and the later two results came from the
  // cache.
  EXPECT_EQ(data().meshCache.size(), 1u);
}

TEST_F(FbxMeshConversion, ACopyOnANodeWithFewerSlotsTakesTheFirstSlot) {
  // Built from slot 1 of the first node; the second node has one slot only.
  FbxMesh* mesh = addMesh(*mScene, kSquare, {{0, 1, 2}});
  materialsOf(mesh, FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect, {1});
  const auto two = entries(2);
  const auto one = entries(1);
  // This call has to come first, as it fills the cache while slot 1 exists. The second call then
  // reuses that geometry and must choose a material from a shorter list.
  const qz::qzPointer<qz::qzSpatial> original = convert(mesh, two);
  const qz::qzPointer<qz::qzSpatial> copy = convert(mesh, one);
  ASSERT_TRUE(original && copy && copy->IsDerived(qz::qzGeometry::TYPE));
  EXPECT_EQ(static_cast<qz::qzGeometry&>(*original).getMaterialState(), two[1].material.get());
  EXPECT_EQ(static_cast<qz::qzGeometry&>(*copy).getMaterialState(), one[0].material.get());
}

TEST_F(FbxMeshConversion, FiveDiffuseUvSetsKeepTheFirstFour) {
  FbxMesh* mesh = addMesh(*mScene, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}});
  for (int set = 0; set < 5; ++set) {
    // The u coordinate is the set's own number, the same at every point, so a value read back from
    // a channel tells which set landed there, whatever the vertex order.
    const double u = set;
    uvSet(mesh, set, ("uv" + std::to_string(set)).c_str(), {FbxVector2(u, 0), FbxVector2(u, 1), FbxVector2(u, 2)});
  }
  qz::qzGeometry* geometry = single(mesh);
  ASSERT_NE(geometry, nullptr);
  const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  EXPECT_EQ(vertices.GetAttributes().GetMaxTCoords(), 4);
  // Channel 3 must read 3.0. Had the fifth set replaced an earlier one, a 4.0 would appear in one
  // of the channels.
  for (int set = 0; set < 4; ++set) EXPECT_EQ(vertices.TCoord2(set, 0)[0], float(set)) << set;
  // The cache holds just the one mesh of this test, so its first entry is the right one. The names
  // are stored by channel, in step with the coordinates checked above.
  const auto& names = data().meshCache.begin()->second.uvSetNames;
  EXPECT_EQ(names[0], "uv0");
  EXPECT_EQ(names[3], "uv3");
}

TEST_F(FbxMeshConversion, AMeshWithoutNormalsGetsThemComputed) {
  qz::qzGeometry* geometry = single(addMesh(*mScene, kSquare, {{0, 1, 2, 3}}));
  ASSERT_NE(geometry, nullptr);
  for (int v = 0; v < 4; ++v) {
    const Wm4::Vector3<float> normal = normalOf(*geometry, v);
    // The square runs counter-clockwise in z = 0: edges (1, 0, 0) and (0, 1, 0) have the cross
    // product (0, 0, 1). Reversed winding would give -1.
    EXPECT_NEAR(normal[2], 1.0f, 1e-6f) << v;
  }
}

TEST_F(FbxMeshConversion, TheWeldSortIsStableOverWholeRecords) {
  // Records that differ in a few scattered bytes, many of them equal:
  // the order must be that of the records read as 512-bit little-endian
  // numbers, equal ones in their first order.
  using Record = qz::qzFbxImportContext::tData::tCornerRecord;
  // A fixed seed, so a failure can be repeated with the same records.
  std::mt19937 random(7);
  std::vector<Record> records(5000);
  for (Record& record : records) {
    record.index[0] = std::int64_t(random() % 40);
    // About a third of the records get -1. With only 40 values in slot 0 and 2 in slot 7, those
    // 1,700 or so share 80 combinations, which gives the many equal records that a test of
    // stability needs.
    record.index[1] = random() % 3 == 0 ? -1 : std::int64_t(random() % 300);
    // Bit 40 lies in the sixth byte of the most significant slot. A sort that looked only at low
    // bytes, or stopped before the last slot, would miss it.
    record.index[7] = std::int64_t(random() % 2) << 40;
  }
  // Returns positions in the input, not sorted records; the records themselves are still read by
  // the comparison below.
  const std::vector<std::uint32_t> order = qz::qzFbxImportContext::tData::sortCornerRecords(records);
  std::vector<std::uint32_t> expected(records.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::uint32_t(i);
  std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
    // Slot 7 is the most significant and is compared first; slot 0 decides last.
    for (int slot = 7; slot >= 0; --slot) {
      // The comparison is unsigned, so -1 becomes the largest 64-bit value and sorts after 299
      // instead of before 0.
      const auto x = std::uint64_t(records[a].index[slot]);
      const auto y = std::uint64_t(records[b].index[slot]);
      if (x != y) return x < y;
    }
    return false;
  });
  EXPECT_EQ(order, expected);
}

TEST_F(FbxMeshConversion, ContentThatCannotBeLoadedGivesNothingWithCodeOne) {
  // Without a peripheral the content cannot come back once unloaded.
  FbxMesh* mesh = addMesh(*mScene, kSquare, {{0, 1, 2}});
  ::qzFbxPeripheral store("");
  // The store is needed only so that the content can be unloaded. Taking it away again leaves the
  // mesh with nothing to load from, and also keeps the scene, which outlives this local store,
  // from pointing to it after the test body.
  mScene->SetPeripheral(&store);
  ASSERT_TRUE(mesh->ContentUnload());
  mScene->SetPeripheral(nullptr);
  EXPECT_FALSE(convert(mesh, entries(1)));
  EXPECT_FALSE(convert(mesh, entries(1))) << "the cached failure";
  const auto list = messages();
  // Two conversions, one message: the failure is kept in the cache, and the second call returns
  // null without reporting again.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mCode, 1);
}

TEST_F(FbxMeshConversion, ManyMaterialSlotsDoNotReserveTheMeshOncePerSlot) {
  // 20,000 slots and 20,000 polygons: records reserved for every slot would
  // take about 51 GB.
  constexpr int kCount = 20000;
  std::vector<std::vector<int>> polygons(kCount, std::vector<int>{0, 1, 2});
  FbxMesh* mesh = addMesh(*mScene, {0, 0, 0, 1, 0, 0, 0, 1, 0}, polygons);
  std::vector<int> slots(kCount);
  // Only slots 0 and 1 are used, in turn; the other 19,998 stay empty and must cost neither a
  // geometry nor storage sized for the mesh.
  for (int p = 0; p < kCount; ++p) slots[std::size_t(p)] = p % 2;
  materialsOf(mesh, FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect, slots);
  mKeep = convert(mesh, entries(kCount));
  qz::qzNode* node = asNode(mKeep.get());
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->getNbChildren(), 2);
  // Half of the 20,000 triangles fall to each slot: 10,000 triangles, so 30,000 indices.
  EXPECT_EQ(static_cast<qz::qzGeometry*>(node->getChild(0))->getIndexBuffer()->GetIndexQuantity(), 3 * kCount / 2);
}
