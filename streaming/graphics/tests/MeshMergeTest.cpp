/*
 * Builds small meshes in memory, merges them into one vertex and one index buffer, then reads the
 * raw vertex bytes back to check where materials, normals and indices ended up. A mesh name starts
 * with its material index; the merge looks that up in the material list and stores the result in
 * the vertices. Format 0 keeps the material as a float texture coordinate, while format 1 keeps it
 * as a 16-bit attribute next to 16-bit normals. The last test takes an already merged
 * low-definition buffer through the conversion to that second kind of layout.
 */
#include <LiveGenGraphics/ofMeshMerge.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using NF = of::ofBuildProperties;

// A mesh of n vertices at (k, 0, 0) with +z normals, named as the pool
// names meshes ("<material index>_<rest>").
qz::qzPointer<qz::qzGeometry> mesh(const std::string& name, int n, const std::vector<std::int32_t>& indices,
                                   bool wideIndices = true, bool withColour = false) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  if (withColour)
    attributes.SetColorChannels(0, 4);
  auto* vertices = new qz::qzVertexBuffer(attributes, n);
  for (int k = 0; k < n; ++k) {
    // The x coordinate is the vertex's own number, so one position read from a merged buffer tells
    // which source vertex landed there.
    vertices->Position3(k) = {float(k), 0.f, 0.f};
    vertices->Normal3(k) = {0.f, 0.f, 1.f};
  }
  auto* ib = new qz::qzIndexBuffer(int(indices.size()), wideIndices ? qz::qzIndexBuffer::IBT_32 : qz::qzIndexBuffer::IBT_16);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    // Each index width has its own accessor. Values are narrowed for the 16-bit buffer, so a
    // caller asking for one must keep its indices between 0 and 65535.
    if (wideIndices)
      ib->getData()[k] = indices[k];
    else
      ib->GetShortData()[k] = std::uint16_t(indices[k]);
  }
  qz::qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(vertices, ib);
  geometry->SetName(name);
  return geometry;
}

// Reads one attribute at vertex * vertex size + offset. The bytes are copied rather than cast, so
// alignment does not matter, but T must have exactly the stored width, since nothing here checks
// it.
template <class T> T field(const qz::qzVertexBuffer& v, int vertex, int offset) {
  T value;
  std::memcpy(&value, v.getDataByte() + std::size_t(vertex) * std::size_t(v.GetVertexSizeByte()) + std::size_t(offset),
              sizeof value);
  return value;
}

TEST(MeshMerge, TwoMeshesShareOneBufferPairWithTheirMaterials) {
  auto a = mesh("1_a", 3, {0, 1, 2});
  auto b = mesh("0_b", 4, {0, 1, 2, 2, 3, 0});
  const std::vector<std::uint32_t> materials = {500, 700};
  for (std::uint32_t format : {0u, 1u}) {
    qz::qzPointer<qz::qzIndexBuffer> indices;
    qz::qzPointer<qz::qzVertexBuffer> vertices;
    ASSERT_TRUE(ofLoader::MergeMeshes({a.get(), b.get()}, materials, qz::qzAttributes(), NF::NF_xyz32, format,
                                      indices, vertices));
    ASSERT_EQ(vertices->GetVertexQuantity(), 7);
    ASSERT_EQ(indices->GetIndexQuantity(), 9);
    EXPECT_EQ(indices->GetIndexType(), qz::qzIndexBuffer::IBT_32) << "16-bit indices are for format 2 only";
    // The second mesh's indices are shifted by the 3 vertices before it: its 2, 3, 0 become 5, 6,
    // 3.
    const std::vector<std::int32_t> expected = {0, 1, 2, 3, 4, 5, 5, 6, 3};
    EXPECT_EQ(std::vector<std::int32_t>(indices->getData(), indices->getData() + 9), expected);
    const auto& layout = vertices->GetAttributes();
    // Merged vertex 4 is vertex 1 of the second mesh (4 - 3), so its x is 1.
    EXPECT_FLOAT_EQ(vertices->Position3(4).X(), 1.f);
    if (format == 0) {
      // Vertex 0 comes from "1_a" and gets materials[1] = 700; vertex 6 comes from "0_b" and gets
      // materials[0] = 500.
      EXPECT_EQ(field<float>(*vertices, 0, layout.GetTCoordOffsetByte(0)), 700.f);
      EXPECT_EQ(field<float>(*vertices, 6, layout.GetTCoordOffsetByte(0)), 500.f);
      EXPECT_FLOAT_EQ(vertices->Normal3(5).Z(), 1.f);
    } else {
      EXPECT_FALSE(layout.HasTCoord(0));
      EXPECT_EQ(field<std::uint16_t>(*vertices, 0, layout.GetUserUShortOffsetByte(1)), 700);
      EXPECT_EQ(field<std::uint16_t>(*vertices, 6, layout.GetUserUShortOffsetByte(1)), 500);
      // The z component is the third 16-bit value, 4 bytes into the normal, and 1.0 is stored as
      // 32767.
      EXPECT_EQ(field<std::int16_t>(*vertices, 5, layout.GetUserShortOffsetByte(0) + 4), 32767) << "xyz16 normal z";
    }
  }
}

TEST(MeshMerge, CompactFormatUses16BitIndicesUpTo65535Vertices) {
  // These two counts sit on either side of the switch. With 65536 vertices the highest index,
  // 65535, would still fit in 16 bits, yet the merge is expected to go to 32 bits.
  for (int n : {65535, 65536}) {
    auto m = mesh("0_m", n, {0, n - 1, n / 2});
    qz::qzPointer<qz::qzIndexBuffer> indices;
    qz::qzPointer<qz::qzVertexBuffer> vertices;
    ASSERT_TRUE(ofLoader::MergeMeshes({m.get()}, {9}, qz::qzAttributes(), NF::NF_xyz32, 2, indices, vertices));
    if (n == 65535) {
      ASSERT_EQ(indices->GetIndexType(), qz::qzIndexBuffer::IBT_16);
      EXPECT_EQ(indices->GetShortData()[1], 65534);
    } else {
      ASSERT_EQ(indices->GetIndexType(), qz::qzIndexBuffer::IBT_32);
      EXPECT_EQ(indices->getData()[1], 65535);
    }
  }
}

TEST(MeshMerge, RefusedInputsLeaveNoBuffers) {
  qz::qzAttributes withTexture;
  withTexture.SetTCoordChannels(0, 2);
  const qz::qzAttributes none;
  auto good = mesh("0_g", 3, {0, 1, 2});
  auto coloured = mesh("0_c", 3, {0, 1, 2}, true, true);
  auto narrow = mesh("0_n", 3, {0, 1, 2}, false);
  // The calls below pass two materials, so index 2 is the first one outside the list.
  auto farMaterial = mesh("2_f", 3, {0, 1, 2});
  auto pastEnd = mesh("0_p", 3, {0, 1, 3});
  auto negative = mesh("0_q", 3, {0, -1, 2});
  struct Case {
    const char* what;
    std::vector<qz::qzTriMesh*> meshes;
    const qz::qzAttributes* layout;
  } cases[] = {
      {"no meshes", {}, &none},
      {"layout already has texture coordinates", {good.get()}, &withTexture},
      {"different layouts", {good.get(), coloured.get()}, &none},
      {"16-bit source indices", {narrow.get()}, &none},
      {"material index out of range", {good.get(), farMaterial.get()}, &none},
      {"index at its mesh's vertex count", {good.get(), pastEnd.get()}, &none},
      {"negative index", {negative.get()}, &none},
  };
  for (const auto& c : cases) {
    // The index pointer starts out non-null, so finding it null afterwards proves that a refused
    // merge clears its outputs instead of leaving them untouched.
    qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(1, qz::qzIndexBuffer::IBT_32);
    qz::qzPointer<qz::qzVertexBuffer> vertices;
    EXPECT_FALSE(ofLoader::MergeMeshes(c.meshes, {1, 2}, *c.layout, NF::NF_xyz32, 0, indices, vertices)) << c.what;
    EXPECT_FALSE(indices) << c.what;
    EXPECT_FALSE(vertices) << c.what;
  }
}

TEST(MeshMerge, LowDefinitionBufferInTheDrawingFormat) {
  qz::qzAttributes merged;
  merged.SetPositionChannels(3);
  merged.SetNormalChannels(3);
  merged.SetFogChannels(1);
  merged.SetTCoordChannels(0, 1);
  qz::qzPointer<qz::qzVertexBuffer> input = new qz::qzVertexBuffer(merged, 2);
  for (int k = 0; k < 2; ++k) {
    input->Position3(k) = {float(k), 2.f, 3.f};
    input->Normal3(k) = {0.f, 1.f, 0.f};
    input->Fog1(k) = 40.f + float(k);
    const float material = 7.f + float(k);
    // The material is a one-channel float texture coordinate here, written by byte offset: 7 for
    // vertex 0 and 8 for vertex 1.
    std::memcpy(input->getDataByte() +
                    std::size_t(k * input->GetVertexSizeByte() + merged.GetTCoordOffsetByte(0)),
                &material, 4);
  }
  qz::qzPointer<qz::qzVertexBuffer> output;
  ASSERT_TRUE(ofLoader::ConvertLowDefToDrawingFormat(input, false, output));
  EXPECT_EQ(output.get(), input.get()) << "the standard format draws the merged buffer as it is";
  ASSERT_TRUE(ofLoader::ConvertLowDefToDrawingFormat(input, true, output));
  ASSERT_NE(output.get(), input.get());
  const auto& layout = output->GetAttributes();
  EXPECT_FALSE(layout.HasTCoord(0));
  ASSERT_EQ(output->GetVertexQuantity(), 2);
  EXPECT_FLOAT_EQ(output->Position3(1).X(), 1.f);
  EXPECT_FLOAT_EQ(output->Fog1(1), 41.f);
  // The float 8 of vertex 1 must come back as the integer 8 in the 16-bit attribute.
  EXPECT_EQ(field<std::uint16_t>(*output, 1, layout.GetUserUShortOffsetByte(1)), 8);
  EXPECT_EQ(field<std::int16_t>(*output, 0, layout.GetUserShortOffsetByte(0) + 2), 32767)
      << "xyz16 normal y";

  qz::qzAttributes other = merged;
  // Without the fog channel the layout no longer matches a merged low-definition buffer. The
  // conversion reports false, but the output still ends up on the input, replacing the buffer left
  // from the call before.
  other.SetFogChannels(0);
  qz::qzPointer<qz::qzVertexBuffer> wrong = new qz::qzVertexBuffer(other, 2);
  EXPECT_FALSE(ofLoader::ConvertLowDefToDrawingFormat(wrong, true, output));
  EXPECT_EQ(output.get(), wrong.get());
}

} // namespace
