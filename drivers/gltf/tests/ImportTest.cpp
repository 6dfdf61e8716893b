// glTF documents into the scene graph: index kinds and types, vertex
// conversions, shared buffers, transformations, materials, what is skipped,
// the node graph's repeats, cycles and depth, and the sample files of
// assimp's test models.

#include "GltfSceneBuilder.h"
#include "GltfTestSupport.h"

#include <qzSceneGraph/qzMaterialState.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

namespace {

using qztest::GltfDocument;

/// Five positions along x, enough for strips and fans of five indices.
int fivePositions(GltfDocument& document) {
  // Five vertices make 4 the highest valid index, so index lists used with this helper stay at or
  // below 4. An index of 5 would cost the primitive its geometry.
  return document.addPositions({0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0, 4, 1, 0});
}

// Returns the triangle indices of a document that should give exactly one geometry. A failed load
// and any other number of geometries both come back as {999}, an index that five vertices cannot
// have, so neither can pass for an empty result.
std::vector<std::uint32_t> loadedIndices(const GltfDocument& document) {
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  if (!scene) return {999};
  const auto found = qztest::geometries(scene);
  return found.size() == 1 ? qztest::indicesOf(*found[0]) : std::vector<std::uint32_t>{999};
}

// A list of n strip or fan indices gives n - 2 triangles, and a plain triangle list passes through
// in its order. Lists too short for one triangle expect {} and not {999}: they still load as one
// geometry, with no indices in it.
TEST(GltfImport, StripsAndFansBecomeTriangleLists) {
  struct Case {
    int mode;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> triangles;
  };
  // In a strip the odd triangles swap their last two corners to keep the winding: triangle 1
  // covers 1, 2, 3 but is written 1, 3, 2. A fan repeats its first index, so triangle 1 is 0, 2,
  // 3.
  const Case cases[] = {
      {TINYGLTF_MODE_TRIANGLE_STRIP, {0, 1, 2, 3, 4}, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
      {TINYGLTF_MODE_TRIANGLE_FAN, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {TINYGLTF_MODE_TRIANGLES, {4, 3, 2, 1, 0, 2}, {4, 3, 2, 1, 0, 2}},
      {TINYGLTF_MODE_TRIANGLE_STRIP, {0, 1}, {}},
      {TINYGLTF_MODE_TRIANGLE_FAN, {3}, {}},
  };
  for (const Case& c : cases) {
    GltfDocument document;
    const int positions = fivePositions(document);
    document.addRoot(document.addMesh(positions, document.addIndices(c.indices), c.mode));
    EXPECT_EQ(loadedIndices(document), c.triangles) << "mode " << c.mode << ", " << c.indices.size() << " indices";
  }
}

// An index accessor of -1 means the primitive has none. Its vertices then count as 0, 1, 2 and so
// on, and go through the same strip and fan conversion as indices that were read, so the expected
// lists match those of the indexed test.
TEST(GltfImport, PrimitivesWithoutIndicesDrawTheirVerticesInOrder) {
  struct Case {
    int mode;
    int positions;
    std::vector<std::uint32_t> triangles;
  };
  const Case cases[] = {
      {TINYGLTF_MODE_TRIANGLES, 3, {0, 1, 2}},
      {TINYGLTF_MODE_TRIANGLES, 6, {0, 1, 2, 3, 4, 5}},
      {TINYGLTF_MODE_TRIANGLE_STRIP, 5, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
      {TINYGLTF_MODE_TRIANGLE_FAN, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {TINYGLTF_MODE_TRIANGLE_FAN, 2, {}},
  };
  for (const Case& c : cases) {
    GltfDocument document;
    std::vector<float> xyz;
    // The points zigzag between y = 0 and y = 1, so no triangle of three neighbours is flat: i = 3
    // gives (3, 1, 0).
    for (int i = 0; i < c.positions; ++i) xyz.insert(xyz.end(), {float(i), float(i % 2), 0.0f});
    document.addRoot(document.addMesh(document.addPositions(xyz), -1, c.mode));
    EXPECT_EQ(loadedIndices(document), c.triangles) << "mode " << c.mode << ", " << c.positions << " positions";
  }
  // Beside an indexed primitive on the same positions, each keeps its own
  // triangles.
  GltfDocument document;
  const int positions = fivePositions(document);
  const int mesh = document.addMesh(positions, document.addIndices({4, 3, 2}));
  std::vector<tinygltf::Primitive>& primitives = document.model.meshes[std::size_t(mesh)].primitives;
  // Copying the vector's own first element into it is allowed even if the vector reallocates. The
  // copy keeps the POSITION accessor, and the next lines change what must differ.
  primitives.push_back(primitives.front());
  primitives.back().indices = -1;
  primitives.back().mode = TINYGLTF_MODE_TRIANGLE_FAN;
  document.addRoot(mesh);
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  const auto found = qztest::geometries(scene);
  ASSERT_EQ(found.size(), 2u);
  // The geometries come in the order of the primitives, so the indexed one is first. Its three
  // indices must not leak into the fan, which draws all five vertices.
  EXPECT_EQ(qztest::indicesOf(*found[0]), (std::vector<std::uint32_t>{4, 3, 2}));
  EXPECT_EQ(qztest::indicesOf(*found[1]), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
}

TEST(GltfImport, OnlyTriangleModesMakeGeometriesEvenWhereIndicesAreShared) {
  // One index accessor read by primitives of every mode: points and lines
  // make nothing, and each triangle mode reads the indices its own way.
  GltfDocument document;
  const int positions = fivePositions(document);
  // The list has six entries so that it reads both as two whole triangles and as a strip of four.
  // The last strip triangle is odd, so 3, 4, 2 becomes 3, 2, 4.
  const int mesh = document.addMesh(positions, document.addIndices({0, 1, 2, 3, 4, 2}), TINYGLTF_MODE_POINTS);
  std::vector<tinygltf::Primitive>& primitives = document.model.meshes[std::size_t(mesh)].primitives;
  for (const int mode : {TINYGLTF_MODE_LINE, TINYGLTF_MODE_LINE_LOOP, TINYGLTF_MODE_LINE_STRIP,
                         TINYGLTF_MODE_TRIANGLES, TINYGLTF_MODE_TRIANGLE_STRIP}) {
    // Each copy shares the first primitive's position and index accessors and differs in mode
    // alone. A cache of converted indices keyed by accessor without regard to mode would hand the
    // strip the list's triangles.
    primitives.push_back(primitives.front());
    primitives.back().mode = mode;
  }
  document.addRoot(mesh);
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  const auto found = qztest::geometries(scene);
  // Six primitives go in, and the points and three line modes drop out without failing the load or
  // disturbing the order of the other two.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(qztest::indicesOf(*found[0]), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 2}));
  EXPECT_EQ(qztest::indicesOf(*found[1]),
            (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 2, 4}));
}

TEST(GltfImport, IndicesOfEveryComponentTypeAreReadByValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int componentType;
    std::vector<unsigned char> bytes;
    std::vector<std::uint32_t> indices;
  };
  // Lays the values out as raw bytes in the host's order. The braced list needs arguments of one
  // type, which is why the callers cast each integer: mixed types would not compile.
  auto bytesOf = [](auto... values) {
    std::vector<unsigned char> out;
    for (const auto value : {values...}) {
      const auto* p = reinterpret_cast<const unsigned char*>(&value);
      out.insert(out.end(), p, p + sizeof value);
    }
    return out;
  };
  const Case cases[] = {
      {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, bytesOf(std::uint8_t(4), std::uint8_t(0), std::uint8_t(2)), {4, 0, 2}},
      {TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, bytesOf(std::uint16_t(1), std::uint16_t(4), std::uint16_t(3)), {1, 4, 3}},
      {TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, bytesOf(std::uint32_t(2), std::uint32_t(3), std::uint32_t(4)), {2, 3, 4}},
      {TINYGLTF_COMPONENT_TYPE_SHORT, bytesOf(std::int16_t(0), std::int16_t(1), std::int16_t(2)), {0, 1, 2}},
      // Floats are truncated and held to the index range: NaN and negatives give 0.
      {TINYGLTF_COMPONENT_TYPE_FLOAT, bytesOf(2.9f, -3.0f, nan), {2, 0, 0}},
      {TINYGLTF_COMPONENT_TYPE_DOUBLE, bytesOf(4.5, 1.0, 0.2), {4, 1, 0}},
  };
  for (const Case& c : cases) {
    GltfDocument document;
    const int positions = fivePositions(document);
    const std::size_t size = c.bytes.size();
    const int view = document.addView(document.addBuffer(c.bytes), 0, size, 0, 34963);
    const int indices = document.addAccessor(view, 0, c.componentType, 3, TINYGLTF_TYPE_SCALAR);
    document.addRoot(document.addMesh(positions, indices));
    EXPECT_EQ(loadedIndices(document), c.indices) << "component type " << c.componentType;
  }
}

// Integer positions become floats of the same value, with no scaling to 0..1 or -1..1. Setting the
// normalized flag on the same bytes loses the primitive its geometry, while the scene still loads.
TEST(GltfImport, PositionsAreConvertedByValueAndNormalizedOnesAreNotUsed) {
  struct Case {
    int componentType;
    std::vector<unsigned char> bytes;
    std::vector<float> expected;
  };
  // The trailing zeros pad each vertex to 4 or 8 bytes and must not be read as a component. Signed
  // bytes keep their sign, so 0x80 gives -128, and shorts are little-endian, so the bytes 0, 1
  // give 256.
  const Case cases[] = {
      {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, {0, 255, 128, 0}, {0, 255, 128}},
      {TINYGLTF_COMPONENT_TYPE_BYTE, {0xFF, 0x80, 0x7F, 0}, {-1, -128, 127}},
      {TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, {0xFF, 0xFF, 1, 0, 0, 1, 0, 0}, {65535, 1, 256}},
  };
  for (const Case& c : cases)
    for (const bool normalized : {false, true}) {
      GltfDocument document;
      // Three vertices with the same position, 4- or 8-byte aligned.
      std::vector<unsigned char> bytes;
      for (int v = 0; v < 3; ++v) bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
      // The stride covers the padding as well: three bytes plus one make 4, three shorts plus one
      // make 8. Were the data read as tightly packed, the second vertex would start in the first
      // one's padding.
      const std::size_t stride = c.bytes.size();
      const int view = document.addView(document.addBuffer(bytes), 0, bytes.size(), stride);
      const int positions = document.addAccessor(view, 0, c.componentType, 3, TINYGLTF_TYPE_VEC3, normalized);
      document.addRoot(document.addMesh(positions, document.addIndices({0, 1, 2})));
      qz::qzPointer<qz::qzScene> scene = qztest::load(document);
      ASSERT_TRUE(scene);
      const auto found = qztest::geometries(scene);
      if (normalized) {
        EXPECT_TRUE(found.empty()) << "normalized positions are not used, type " << c.componentType;
        continue;
      }
      // All three corners coincide, so the triangle has no area, and it must still give a
      // geometry: degenerate triangles are not dropped.
      ASSERT_EQ(found.size(), 1u) << c.componentType;
      const qz::qzVertexBuffer& vertices = *found[0]->getVertexBuffer();
      ASSERT_EQ(vertices.GetVertexQuantity(), 3);
      for (int v = 0; v < 3; ++v) {
        const Wm4::Vector3<float> p = vertices.Position3(v);
        EXPECT_EQ(std::vector<float>({p[0], p[1], p[2]}), c.expected) << c.componentType << " vertex " << v;
      }
    }
}

// Vertex buffers are shared by the pair of position and normal accessors, index buffers by the
// index accessor, and both across nodes that use the same mesh. The five primitives are picked so
// that each half of the pair, and the winding, varies on its own.
TEST(GltfImport, BuffersAreSharedPerIndexAccessorAndPerPositionNormalPair) {
  GltfDocument document;
  const int positions = document.addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  const int up = document.addPositions({0, 0, 1, 0, 0, 1, 0, 0, 1});
  const int down = document.addPositions({0, 0, -1, 0, 0, -1, 0, 0, -1});
  const int indices = document.addIndices({0, 1, 2});
  const int reversed = document.addIndices({0, 2, 1});
  tinygltf::Mesh mesh;
  mesh.name = "shared";
  // A normal of -1 leaves NORMAL out, so the loader computes the normals. Entries 2 and 3 then
  // share a vertex buffer though their windings differ, and entries 0 and 4 do so with normals
  // that were given.
  for (const auto& [normal, index] : std::vector<std::pair<int, int>>{{up, indices}, {down, indices}, {-1, indices},
                                                                      {-1, reversed}, {up, reversed}}) {
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = positions;
    if (normal >= 0) primitive.attributes["NORMAL"] = normal;
    primitive.indices = index;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    mesh.primitives.push_back(primitive);
  }
  document.model.meshes.push_back(mesh);
  document.addRoot(0, "a");
  document.addRoot(0, "b");
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  const auto found = qztest::geometries(scene);
  ASSERT_EQ(found.size(), 10u) << "five primitives under each of two nodes";
  // Sets of addresses count the distinct buffers: ten geometries must come down to three vertex
  // buffers and two index buffers.
  std::set<const qz::qzVertexBuffer*> vertexBuffers;
  std::set<const qz::qzIndexBuffer*> indexBuffers;
  for (const qz::qzGeometry* geometry : found) {
    vertexBuffers.insert(geometry->getVertexBuffer().get());
    indexBuffers.insert(geometry->getIndexBuffer().get());
    EXPECT_EQ(geometry->GetName(), "shared");
  }
  EXPECT_EQ(vertexBuffers.size(), 3u) << "(position, up), (position, down), (position, computed)";
  EXPECT_EQ(indexBuffers.size(), 2u);
  auto vb = [&](std::size_t g) { return found[g]->getVertexBuffer().get(); };
  // Geometry g under node a and g + 5 under node b come from the same primitive, so they must hold
  // the very same vertex buffer and not an equal copy.
  for (std::size_t g = 0; g < 5; ++g) EXPECT_EQ(vb(g), vb(g + 5));
  EXPECT_NE(vb(0), vb(1));
  EXPECT_EQ(vb(0), vb(4));
  // The computed normals come from the first primitive without normals and
  // serve the second, whose winding is the opposite.
  EXPECT_EQ(vb(2), vb(3));
  // Primitive 3 winds 0, 2, 1 and would compute -z by itself. It shows +z because primitive 2,
  // which winds 0, 1, 2, filled the shared buffer first.
  const qz::qzVertexBuffer& computed = *found[3]->getVertexBuffer();
  for (int v = 0; v < 3; ++v) {
    const Wm4::Vector3<float> n = computed.Normal3(v);
    EXPECT_NEAR(n[2], 1.0f, 1e-6f) << v;
  }
  // The tolerance is zero because normals read from the file are taken as they are, while the
  // computed ones above are allowed rounding.
  EXPECT_NEAR(found[1]->getVertexBuffer()->Normal3(0)[2], -1.0f, 0.0f);
}

// One index past the end drops the whole primitive and not just the triangle that uses it. The
// other primitives of the mesh still load.
TEST(GltfImport, IndicesReachingPastTheVerticesGiveNoGeometry) {
  GltfDocument document;
  const int positions = document.addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  // Three vertices allow the indices 0 to 2, so 3 is the smallest one that is out of range and
  // catches a check that is off by one.
  const int outside = document.addIndices({0, 1, 3});
  const int inside = document.addIndices({2, 1, 0});
  tinygltf::Mesh mesh;
  // The bad primitive comes first on purpose. Both lack normals and read the same positions, so
  // they would share a vertex buffer, and the rejected one must not leave that buffer behind
  // without normals.
  for (const int indices : {outside, inside}) {
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = positions;
    primitive.indices = indices;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    mesh.primitives.push_back(primitive);
  }
  document.model.meshes.push_back(mesh);
  document.addRoot(0);
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  const auto found = qztest::geometries(scene);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(qztest::indicesOf(*found[0]), (std::vector<std::uint32_t>{2, 1, 0}));
  // Its normals were computed from the good triangles, not skipped with the bad.
  EXPECT_NEAR(found[0]->getVertexBuffer()->Normal3(0)[2], -1.0f, 1e-6f);
}

// Each case damages one thing about the position accessor or its view. The load itself must
// succeed every time, and at most the geometry is lost.
TEST(GltfImport, AttributesOutsideTheirBuffersOrUnfitAreSkipped) {
  struct Case {
    const char* what;
    // Changes the finished document through the index of its position accessor, from which the
    // cases reach the buffer view.
    std::function<void(GltfDocument&, int positions)> spoil;
    bool geometry;
  };
  // The three positions take 36 bytes, so an accessor offset of 40 lies past them, and an offset
  // of 12 leaves 24 bytes, which is two vertices. The huge view offset tests for wrap-around: with
  // 64-bit sizes, adding 36 to it gives 31, which would look as if it were inside the buffer.
  const Case cases[] = {
      {"as made", [](GltfDocument&, int) {}, true},
      {"view past its buffer", [](GltfDocument& d, int p) { d.model.bufferViews[std::size_t(d.model.accessors[std::size_t(p)].bufferView)].byteLength = 1000; }, false},
      {"view offset past its buffer", [](GltfDocument& d, int p) { d.model.bufferViews[std::size_t(d.model.accessors[std::size_t(p)].bufferView)].byteOffset = ~std::size_t(0) - 4; }, false},
      {"accessor offset past its view", [](GltfDocument& d, int p) { d.model.accessors[std::size_t(p)].byteOffset = 40; }, false},
      {"stride not a multiple of the component", [](GltfDocument& d, int p) {
         // A double takes 8 bytes and 12 is not a multiple of that, so every second vertex would
         // start in the middle of a component's alignment.
         d.model.bufferViews[std::size_t(d.model.accessors[std::size_t(p)].bufferView)].byteStride = 12;
         d.model.accessors[std::size_t(p)].componentType = TINYGLTF_COMPONENT_TYPE_DOUBLE; }, false},
      {"matrix type", [](GltfDocument& d, int p) { d.model.accessors[std::size_t(p)].type = TINYGLTF_TYPE_MAT2; }, false},
      // The element count is held to what the view holds: the index 2 then
      // reaches past the two whole vertices.
      {"count beyond the view", [](GltfDocument& d, int p) { d.model.accessors[std::size_t(p)].byteOffset = 12; d.model.accessors[std::size_t(p)].count = 1u << 30; }, false},
      {"accessor without view", [](GltfDocument& d, int p) { d.model.accessors[std::size_t(p)].bufferView = -1; }, false},
  };
  for (const Case& c : cases) {
    GltfDocument document;
    const int positions = document.addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    document.addRoot(document.addMesh(positions, document.addIndices({0, 1, 2})));
    c.spoil(document, positions);
    qz::qzPointer<qz::qzScene> scene = qztest::load(document);
    ASSERT_TRUE(scene) << c.what;
    EXPECT_EQ(qztest::geometries(scene).size(), c.geometry ? 1u : 0u) << c.what;
  }
}

TEST(GltfImport, AViewSharedByAccessorsGivesEachItsOwnVertices) {
  GltfDocument document;
  // Two triangles in one view: the second accessor starts at the fourth vertex.
  const int view = document.addView(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5});
  const int first = document.addAccessor(view, 0, TINYGLTF_COMPONENT_TYPE_FLOAT, 3, TINYGLTF_TYPE_VEC3);
  // Offset 36 is three vertices of 12 bytes. Indices count from the accessor's start and not the
  // view's, so index 0 of this mesh means (5, 5, 5).
  const int second = document.addAccessor(view, 36, TINYGLTF_COMPONENT_TYPE_FLOAT, 3, TINYGLTF_TYPE_VEC3);
  const int indices = document.addIndices({0, 1, 2});
  document.addRoot(document.addMesh(first, indices));
  document.addRoot(document.addMesh(second, indices));
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  const auto found = qztest::geometries(scene);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->getVertexBuffer()->GetVertexQuantity(), 3) << "the accessor's count, not the view's rest";
  EXPECT_EQ(found[1]->getVertexBuffer()->GetVertexQuantity(), 3);
  EXPECT_EQ(found[1]->getVertexBuffer()->Position3(0), Wm4::Vector3<float>(5, 5, 5));
}

// The index accessor holds 0, 1, 2, 0, 1, 2 and one sparse entry writes the value 3 into the
// element named by the case. Element 4 turns the second triangle into 0, 3, 2. A sparse entry that
// cannot be applied costs the geometry, and the base values are not used in its place.
TEST(GltfImport, SparseIndexAccessorsAreDensifiedWithinTheirBuffers) {
  struct Case {
    const char* what;
    std::uint32_t replacedIndex;
    // Tested for its sign alone: a negative value leaves the sparse values without a view,
    // otherwise a view is made for them.
    int valuesView;
    std::vector<std::uint32_t> indices;
  };
  const Case cases[] = {
      {"element 4 replaced", 4, 0, {0, 1, 2, 0, 3, 2}},
      {"element outside the copy", 6, 0, {}},
      {"element far outside", 0xFFFFFFFFu, 0, {}},
      {"values without view", 4, -1, {}},
  };
  for (const Case& c : cases) {
    GltfDocument document;
    // The fourth position is there so that the replacement value 3 is a valid index. With three
    // positions the good case would be dropped as out of range.
    const int positions = document.addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    const int indices = document.addIndices({0, 1, 2, 0, 1, 2});
    tinygltf::Accessor& accessor = document.model.accessors[std::size_t(indices)];
    accessor.sparse.isSparse = true;
    accessor.sparse.count = 1;
    accessor.sparse.indices.bufferView = document.addView(std::vector<std::uint32_t>{c.replacedIndex});
    accessor.sparse.indices.byteOffset = 0;
    accessor.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    accessor.sparse.values.bufferView = c.valuesView < 0 ? -1 : document.addView(std::vector<std::uint32_t>{3});
    accessor.sparse.values.byteOffset = 0;
    document.addRoot(document.addMesh(positions, indices));
    qz::qzPointer<qz::qzScene> scene = qztest::load(document);
    // A bad document may be refused by the parser or lose its geometry in the loader. Both
    // outcomes pass, but only for the cases that expect no indices.
    if (!scene) {
      EXPECT_TRUE(c.indices.empty()) << c.what << ": the parser refused the document";
      continue;
    }
    const auto found = qztest::geometries(scene);
    if (c.indices.empty()) {
      EXPECT_TRUE(found.empty()) << c.what;
    } else {
      ASSERT_EQ(found.size(), 1u) << c.what;
      EXPECT_EQ(qztest::indicesOf(*found[0]), c.indices) << c.what;
    }
  }
}

TEST(GltfImport, ASparseAccessorCopiesOnlyItsOwnElementsOfASharedView) {
  // Index accessors of three elements at offset 8 of a 1 MiB view, which
  // other accessors share; the sparse entry replaces element 1.
  GltfDocument document;
  // 2^18 elements of 4 bytes make the 1 MiB. Offset 8 skips two elements, so the accessor reads
  // shared[2] to shared[4], which are 0, 1, 2.
  std::vector<std::uint32_t> shared(std::size_t(1) << 18, 0);
  shared[2] = 0;
  shared[3] = 1;
  shared[4] = 2;
  const int view = document.addView(shared, 34963);
  const int indices = document.addAccessor(view, 8, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, 3, TINYGLTF_TYPE_SCALAR);
  struct Case {
    const char* what;
    std::uint32_t replaced;
    bool densified;
    std::vector<unsigned char> copy;
  };
  auto bytesOf = [](std::vector<std::uint32_t> values) {
    std::vector<unsigned char> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
  };
  // The bound is the view's end and not the accessor's count. Element 1000 lies inside the view,
  // so it is accepted without effect on the three elements copied. Element 262142 starts at byte 8
  // + 262142 * 4 = 1048576, exactly the end of the view, and is the first one refused.
  const Case cases[] = {
      {"element 1 replaced", 1, true, bytesOf({0, 3, 2})},
      {"beyond the accessor, inside the view: nothing read changes", 1000, true, bytesOf({0, 1, 2})},
      {"past the view", 262142, false, {}},
  };
  for (const Case& c : cases) {
    // A copy, so the sparse settings of one case reach neither the document nor the next case. The
    // views added for each case do stay in the document.
    tinygltf::Accessor accessor = document.model.accessors[std::size_t(indices)];
    accessor.sparse.isSparse = true;
    accessor.sparse.count = 1;
    accessor.sparse.indices.bufferView = document.addView(std::vector<std::uint32_t>{c.replaced});
    accessor.sparse.indices.byteOffset = 0;
    accessor.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    accessor.sparse.values.bufferView = document.addView(std::vector<std::uint32_t>{3});
    accessor.sparse.values.byteOffset = 0;
    std::vector<unsigned char> copy;
    EXPECT_EQ(qz::GltfSceneBuilder::densifySparseAccessor(document.model, accessor, 1, copy), c.densified) << c.what;
    // After a refusal the contents of the output are left unchecked, so callers should go by the
    // return value.
    if (c.densified) {
      EXPECT_EQ(copy, c.copy) << c.what << ": the accessor's 12 bytes, not the view's";
    }
  }
}

// A matrix takes precedence over the separate parts. Otherwise the point is scaled, then rotated,
// then translated. Lists of the wrong length count as absent, and a result that moves nothing must
// also report itself as the identity.
TEST(GltfImport, NodesTakeTheirMatrixOrTheirScaleRotationAndTranslation) {
  // The sine and cosine of 45 degrees. Quaternions use half the angle, so {0, 0, half, half},
  // stored as x, y, z, w, turns by 90 degrees about z.
  const double half = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::vector<double> matrix, scale, rotation, translation;
    bool identity;
    Wm4::Vector3<float> image;  // of the point (1, 2, 3)
  };
  // Matrices are stored by columns, which puts the translation 10, 20, 30 in the last four
  // numbers. In "all three", (1, 2, 3) scales to (2, 4, 6), turns to (-4, 2, 6) and moves to (-3,
  // 2, 6); another order would give another point. The half turn has length 2 and must be
  // normalized, or it would scale the point too.
  const Case cases[] = {
      {"nothing", {}, {}, {}, {}, true, {1, 2, 3}},
      {"matrix beats translation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, {}, {}, {5, 5, 5}, false, {11, 22, 33}},
      {"unit scale", {}, {1, 1, 1}, {}, {}, true, {1, 2, 3}},
      {"uniform scale", {}, {2, 2, 2}, {}, {}, false, {2, 4, 6}},
      {"axis scale", {}, {1, 2, 1}, {}, {}, false, {1, 4, 3}},
      {"rotation within 1e-6 of none", {}, {}, {1e-7, 0, 0, 1}, {}, true, {1, 2, 3}},
      {"quarter turn about z", {}, {}, {0, 0, half, half}, {}, false, {-2, 1, 3}},
      {"half turn, not of unit length", {}, {}, {0, 0, 2, 0}, {}, false, {-1, -2, 3}},
      {"zero translation", {}, {}, {}, {0, 0, 0}, true, {1, 2, 3}},
      {"all three", {}, {2, 2, 2}, {0, 0, half, half}, {1, 0, 0}, false, {-3, 2, 6}},
      {"lists of other lengths", {1, 2}, {2, 2}, {0, 1}, {1, 1}, true, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    GltfDocument document;
    // The node has no mesh and no children, yet it must appear in the scene under its name.
    const int node = document.addRoot(-1, c.what);
    tinygltf::Node& gltfNode = document.model.nodes[std::size_t(node)];
    gltfNode.matrix = c.matrix;
    gltfNode.scale = c.scale;
    gltfNode.rotation = c.rotation;
    gltfNode.translation = c.translation;
    qz::qzPointer<qz::qzScene> scene = qztest::load(document);
    ASSERT_TRUE(scene) << c.what;
    ASSERT_EQ(scene->getNbChildren(), 1) << c.what;
    const qz::qzSpatial* loaded = scene->getChild(0);
    EXPECT_EQ(loaded->GetName(), c.what);
    const qz::qzGenericTransformation<float>& transform = loaded->getLocalTransform();
    EXPECT_EQ(transform.IsIdentity(), c.identity) << c.what;
    const Wm4::Vector3<float> image = transform.ApplyForward(Wm4::Vector3<float>(1, 2, 3), true);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(image[i], c.image[i], 1e-5f) << c.what << " axis " << i;
  }
}

TEST(GltfImport, MaterialsGiveTheirBaseColourAsDiffuse) {
  GltfDocument document;
  tinygltf::Material material;
  material.pbrMetallicRoughness.baseColorFactor = {0.2, 0.4, 0.6, 0.5};
  document.model.materials.push_back(material);
  const int positions = document.addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
  const int indices = document.addIndices({0, 1, 2});
  // One material exists, so index 0 is valid, 5 is out of range and -1 means none. The last two
  // keep their geometry and just go without a material state.
  for (const int index : {0, 5, -1}) document.addRoot(document.addMesh(positions, indices, TINYGLTF_MODE_TRIANGLES, -1, index));
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  const auto found = qztest::geometries(scene);
  ASSERT_EQ(found.size(), 3u);
  const qz::qzMaterialState* state = found[0]->getMaterialState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->getDiffuse(), Wm4::ColorRGB(0.2f, 0.4f, 0.6f));
  EXPECT_EQ(state->getAlpha(), 1.0f) << "the base colour's alpha is not used";
  EXPECT_FALSE(found[1]->getMaterialState()) << "material index out of range";
  EXPECT_FALSE(found[2]->getMaterialState());
}

// The first visit converts a node and later references to it are dropped, so the result is a tree
// even if the document's graph is not. Indices outside the node list are dropped as well, and none
// of this fails the load.
TEST(GltfImport, EachNodeIsConvertedOnceWhateverReachesIt) {
  GltfDocument document;
  const int mesh = document.addTriangleMesh();
  // 0 -> 1 -> 2 -> 0 (a cycle), 1 -> 1 (itself), 3 -> 2 (shared), and the
  // scene lists 0 twice, 3, and an index beyond the nodes.
  document.addNode(-1, "zero", {1});
  document.addNode(mesh, "one", {1, 2, 7, -1});
  document.addNode(mesh, "two", {0});
  document.addNode(-1, "three", {2});
  // The first 0 converts zero, then one, then two, whose link back to 0 is dropped. The second 0
  // adds nothing, 3 adds three, whose child two is already placed, and 9 does not exist.
  document.model.scenes[0].nodes = {0, 0, 3, 9};
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->getNbChildren(), 2);
  EXPECT_EQ(scene->getChild(0)->GetName(), "zero");
  EXPECT_EQ(scene->getChild(1)->GetName(), "three");
  EXPECT_EQ(static_cast<const qz::qzNode*>(scene->getChild(1))->getNbChildren(), 0) << "two was met under zero first";
  // Just one and two have a mesh, and each counts once although two is reached by two paths.
  EXPECT_EQ(qztest::geometries(scene).size(), 2u);
}

// Writes a chain in which node i has node i + 1 as its one child: a depth of 2 gives
// [{"children":[1]},{}]. The nodes refer to each other by index, so the JSON text stays shallow at
// any depth and the limit on JSON nesting does not come into play. The depth must be at least 1,
// since the scene names node 0.
std::string chainDocument(int depth) {
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)";
  for (int i = 0; i < depth; ++i) {
    if (i > 0) json += ',';
    json += i + 1 < depth ? "{\"children\":[" + std::to_string(i + 1) + "]}" : "{}";
  }
  return json + "]}";
}

// Child nodes come before the node's own geometries, whatever the order in the document, so code
// that looks children up by position depends on this.
TEST(GltfImport, ANodeHoldsItsChildNodesThenItsGeometriesAndTheirTransformationsCompose) {
  GltfDocument document;
  const int mesh = document.addTriangleMesh();
  const int a = document.addNode(mesh, "a");
  const int b = document.addNode(-1, "b");
  document.model.nodes[std::size_t(a)].translation = {0, 2, 0};
  const int root = document.addRoot(mesh, "root");
  // The root has a mesh and two child nodes, which gives it three children: a at 0, b at 1 and its
  // own geometry at 2.
  document.model.nodes[std::size_t(root)].children = {a, b};
  document.model.nodes[std::size_t(root)].translation = {1, 0, 0};
  qz::qzPointer<qz::qzScene> scene = qztest::load(document);
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->getNbChildren(), 1);
  const auto* top = static_cast<const qz::qzNode*>(scene->getChild(0));
  EXPECT_EQ(top->getParent(), scene.get());
  ASSERT_EQ(top->getNbChildren(), 3);
  EXPECT_EQ(top->getChild(0)->GetName(), "a");
  EXPECT_EQ(top->getChild(1)->GetName(), "b");
  EXPECT_TRUE(top->getChild(2)->IsDerived(qz::qzGeometry::TYPE));
  const auto* under = static_cast<const qz::qzNode*>(top->getChild(0));
  ASSERT_EQ(under->getNbChildren(), 1);
  EXPECT_EQ(under->getChild(0)->getParent(), under);
  const Wm4::Vector3<float> origin(0, 0, 0);
  EXPECT_EQ(top->getChild(2)->getWorldTransform().ApplyForward(origin, true), Wm4::Vector3<float>(1, 0, 0));
  // The translation of root, (1, 0, 0), and that of a, (0, 2, 0), add up for the geometry under a.
  // The root's own geometry gets the first alone.
  EXPECT_EQ(under->getChild(0)->getWorldTransform().ApplyForward(origin, true), Wm4::Vector3<float>(1, 2, 0));
}

TEST(GltfImport, ANodeChainLoadsUpToTheDepthLimitAndDeeperOnesFailCleanly) {
  const int limit = int(qz::GltfSceneBuilder::kMaxNodeDepth);
  qz::qzPointer<qz::qzScene> scene = qztest::loadBytes(chainDocument(limit));
  ASSERT_TRUE(scene);
  int depth = 0;
  // Follows the first child from the scene down. The scene is a node too and counts as one level,
  // and the walk relies on getChild(0) giving null at the last node, which has no children.
  for (const qz::qzSpatial* at = scene.get(); at && at->IsDerived(qz::qzNode::TYPE);
       at = static_cast<const qz::qzNode*>(at)->getChild(0))
    ++depth;
  EXPECT_EQ(depth, limit + 1) << "the scene and the chain";
  // Releases the chain of the full permitted depth here, so taking it down is part of the test.
  scene = nullptr;
  // One level over the limit checks the exact boundary. The chain of 100000 must end in the same
  // single message and not in an exhausted call stack.
  for (const int deeper : {limit + 1, 100000}) {
    std::vector<qz::qzErrorMessage> messages;
    EXPECT_FALSE(qztest::loadBytes(chainDocument(deeper), &messages)) << deeper;
    ASSERT_EQ(messages.size(), 1u) << deeper;
    EXPECT_NE(messages[0].mMessage.find("deeper than"), std::string::npos) << messages[0].mMessage;
  }
}

TEST(GltfImport, WideDocumentsLoadAndInstancingIsBounded) {
  // A node of 20,000 children, each using the one triangle mesh.
  const int children = 20000;
  // Declared outside the block so that it outlives the document: the checks below run on a scene
  // that must no longer need the source data.
  qz::qzPointer<qz::qzScene> scene;
  {
    GltfDocument document;
    document.addTriangleMesh();
    // Sets up node 0 as the parent and nodes 1 to 20000 as its children, all of them using mesh 0.
    document.model.nodes.resize(std::size_t(children) + 1);
    for (int i = 1; i <= children; ++i) {
      document.model.nodes[0].children.push_back(i);
      document.model.nodes[std::size_t(i)].mesh = 0;
    }
    document.model.scenes[0].nodes = {0};
    scene = qztest::load(document, true);
  }
  ASSERT_TRUE(scene);
  EXPECT_EQ(static_cast<const qz::qzNode*>(scene->getChild(0))->getNbChildren(), children);
  EXPECT_EQ(qztest::geometries(scene).size(), std::size_t(children));

  // A mesh of 2,000 primitives instanced by 2,000 nodes, from a document of
  // some kilobytes, asks for 4 million geometries: refused before anything
  // is made, with the count.
  GltfDocument instanced;
  instanced.addTriangleMesh();
  tinygltf::Mesh& mesh = instanced.model.meshes[0];
  mesh.primitives.resize(2000, mesh.primitives[0]);
  // Each of the 2000 roots places all 2000 primitives, and 2000 * 2000 is the 4000000 that the
  // message must name. The primitives are identical, so sharing buffers would keep the data small;
  // it is the number of geometries that is limited.
  for (int i = 0; i < 2000; ++i) instanced.addRoot(0);
  std::vector<qz::qzErrorMessage> messages;
  EXPECT_FALSE(qztest::loadBytes(instanced.write(true), &messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].mMessage.find("places 4000000 geometries"), std::string::npos) << messages[0].mMessage;
  EXPECT_NE(messages[0].mMessage.find("of 2000 nodes"), std::string::npos) << messages[0].mMessage;
}

// Buffers are shared by accessor index, so distinct accessors over the same bytes each get a
// buffer of their own. The load must fail with one message once the total is out of proportion to
// the document.
TEST(GltfImport, AccessorsThatAllReadTheSameBytesAreBounded) {
  // Accessors over one view, each naming all of it: 400 index buffers of
  // 256 KiB from a view of 256 KiB, or 150 vertex buffers of 1.5 MiB from a
  // view of 768 KiB. The first primitives pass: what a document may make
  // grows with its bytes.
  constexpr std::size_t kElements = std::size_t(1) << 16;
  for (const bool aliasedPositions : {false, true}) {
    // 2^16 indices of 4 bytes are 256 KiB, and 400 such buffers make 100 MiB. 2^16 positions of 12
    // bytes are 768 KiB, double that with normals, and 150 of those make 225 MiB.
    const int kAccessors = aliasedPositions ? 150 : 400;
    GltfDocument document;
    const int view = aliasedPositions ? document.addView(std::vector<float>(3 * kElements, 0.0f))
                                      : document.addView(std::vector<std::uint32_t>(kElements, 0), 34963);
    const int positions = aliasedPositions ? -1 : document.addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const int indices = aliasedPositions ? document.addIndices({0, 1, 2}) : -1;
    tinygltf::Mesh mesh;
    for (int i = 0; i < kAccessors; ++i) {
      tinygltf::Primitive primitive;
      primitive.mode = TINYGLTF_MODE_TRIANGLES;
      // A new accessor for every primitive is what defeats the sharing. With one accessor for all
      // of them a single buffer would serve and nothing would be refused.
      const int accessor =
          aliasedPositions
              ? document.addAccessor(view, 0, TINYGLTF_COMPONENT_TYPE_FLOAT, kElements, TINYGLTF_TYPE_VEC3)
              : document.addAccessor(view, 0, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, kElements, TINYGLTF_TYPE_SCALAR);
      primitive.attributes["POSITION"] = aliasedPositions ? accessor : positions;
      primitive.indices = aliasedPositions ? indices : accessor;
      mesh.primitives.push_back(primitive);
    }
    document.model.meshes.push_back(mesh);
    document.addRoot(0);
    std::vector<qz::qzErrorMessage> messages;
    EXPECT_FALSE(qztest::loadBytes(document.write(true), &messages)) << aliasedPositions;
    ASSERT_EQ(messages.size(), 1u) << aliasedPositions;
    EXPECT_NE(messages[0].mMessage.find("more index and vertex data"), std::string::npos) << messages[0].mMessage;

    // Only the primitives are cut to 20, while all the accessors stay in the document. That it
    // loads now shows that the limit counts what primitives use and not what accessors declare.
    document.model.meshes[0].primitives.resize(20);
    EXPECT_TRUE(qztest::loadBytes(document.write(true))) << aliasedPositions << ": 20 of them";
  }
}

TEST(GltfImport, JsonNestedTooDeeplyIsRefusedBeforeParsing) {
  // Puts the given number of open arrays inside the outer object, so the text is one level deeper
  // than the argument.
  auto nested = [](int depth) {
    return R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[]}],"extras":)" + std::string(std::size_t(depth), '[') +
           std::string(std::size_t(depth), ']') + "}";
  };
  EXPECT_TRUE(qztest::loadBytes(nested(100)));
  // The limit lies between the 100 that passes and the 300 that does not. A depth of 100000 would
  // strain a recursive parser, so the depth has to be measured on the raw text first.
  for (const int depth : {300, 100000}) {
    std::vector<qz::qzErrorMessage> messages;
    EXPECT_FALSE(qztest::loadBytes(nested(depth), &messages)) << depth;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].mMessage.find("nested deeper"), std::string::npos) << messages[0].mMessage;
  }
  // Brackets inside strings do not count.
  const std::string quoted = R"({"asset":{"version":"2.0","generator":")" + std::string(1000, '[') + R"("},"scenes":[{}]})";
  EXPECT_TRUE(qztest::loadBytes(quoted));
}

} // namespace
