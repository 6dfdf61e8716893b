// Mesh content written to a stream and read back, through a peripheral,
// and from damaged bytes.

#include "FbxTestSupport.h"
#include "MemoryContent.h"

using namespace fbxtest;

namespace {

// Everything a mesh's content holds, as comparable text.
std::string describe(const FbxMesh& mesh) {
  std::string out;
  // std::to_string prints six decimals, so values that differ by less than about a millionth can
  // read as equal.
  const auto number = [&](double value) { out += std::to_string(value) + " "; };
  for (int i = 0; i < mesh.GetControlPointsCount(); ++i)
    for (int k = 0; k < 4; ++k) number(mesh.GetControlPointAt(i)[static_cast<std::size_t>(k)]);
  out += "| ";
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    for (int k = 0; k < mesh.GetPolygonSize(p); ++k) number(mesh.GetPolygonVertex(p, k));
    // The mark closes each polygon: without it, the same vertices split into different polygons
    // would give the same text.
    out += "; ";
  }
  for (int l = 0; l < mesh.GetLayerCount(); ++l) {
    const FbxLayer* layer = mesh.GetLayer(l);
    out += "| layer ";
    if (const auto* normals = layer->GetNormals()) {
      out += std::string("normals ") + normals->GetName() + " " + std::to_string(normals->GetMappingMode()) + " ";
      for (int i = 0; i < normals->GetDirectArray().GetCount(); ++i) number(normals->GetDirectArray().GetAt(i)[0]);
    }
    if (const auto* materials = layer->GetMaterials()) {
      out += "materials " + std::to_string(materials->GetMappingMode()) + " ";
      for (int i = 0; i < materials->GetIndexArray().GetCount(); ++i) number(materials->GetIndexArray().GetAt(i));
    }
    for (const FbxLayerElementUV* uvs : layer->GetUVSets()) {
      out += std::string("uv ") + uvs->GetName() + " " + std::to_string(uvs->GetReferenceMode()) + " ";
      for (int i = 0; i < uvs->GetDirectArray().GetCount(); ++i) number(uvs->GetDirectArray().GetAt(i)[1]);
      for (int i = 0; i < uvs->GetIndexArray().GetCount(); ++i) number(uvs->GetIndexArray().GetAt(i));
    }
  }
  return out;
}

} // namespace

TEST(FbxMeshContent, WritesAndReadsBackEverything) {
  ManagerPtr manager = makeManager();
  FbxScene* scene = FbxScene::Create(manager.get(), "scene");
  FbxMesh* mesh = makeCube(scene, "cube");
  MemoryStream stream;
  ASSERT_TRUE(mesh->ContentWriteTo(stream));
  FbxMesh* copy = FbxMesh::Create(scene, "copy");
  MemoryStream input(stream.bytes());
  ASSERT_TRUE(copy->ContentReadFrom(input));
  EXPECT_EQ(describe(*copy), describe(*mesh));
  // Equal texts would also come from two meshes without layers; the fixed count rules that out.
  EXPECT_EQ(copy->GetLayerCount(), 2);
}

TEST(FbxMeshContent, UnloadsToThePeripheralAndComesBackUnchanged) {
  ManagerPtr manager = makeManager();
  FbxScene* scene = FbxScene::Create(manager.get(), "scene");
  FbxMesh* mesh = makeCube(scene, "cube");
  const std::string before = describe(*mesh);
  EXPECT_FALSE(mesh->ContentUnload()) << "no peripheral: the content stays";
  EXPECT_TRUE(mesh->ContentIsLoaded());

  MemoryPeripheral peripheral;
  // Set after the mesh was made, so the node created next is the single addition counted below.
  scene->SetPeripheral(&peripheral);
  FbxNode* node = FbxNode::Create(scene, "node");
  EXPECT_EQ(peripheral.mAdded, 1);
  EXPECT_FALSE(node->ContentUnload()) << "the peripheral takes meshes only";
  ASSERT_TRUE(mesh->ContentUnload());
  EXPECT_FALSE(mesh->ContentIsLoaded());
  EXPECT_EQ(mesh->GetPolygonCount(), 0);
  EXPECT_EQ(mesh->GetLayerCount(), 0);
  // This must not write the emptied mesh out again: the peripheral would replace the stored bytes,
  // and the comparison after loading would fail.
  EXPECT_TRUE(mesh->ContentUnload()) << "already out";
  ASSERT_TRUE(mesh->ContentLoad());
  EXPECT_EQ(describe(*mesh), before);
  node->Destroy();
  EXPECT_EQ(peripheral.mRemoved, 1);
  // The peripheral is a local declared after the manager and so is destroyed first; detaching it
  // keeps the scene from calling it during teardown.
  scene->SetPeripheral(nullptr);
}

TEST(FbxMeshContent, DamagedContentIsRefusedWithoutCrashing) {
  ManagerPtr manager = makeManager();
  FbxScene* scene = FbxScene::Create(manager.get(), "scene");
  FbxMesh* mesh = makeCube(scene, "cube");
  MemoryStream stream;
  ASSERT_TRUE(mesh->ContentWriteTo(stream));
  const std::string bytes = stream.bytes();
  // Every proper prefix is tried, from no bytes to all but the last, so content cut at any point
  // must be refused.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    FbxMesh* reader = FbxMesh::Create(scene, "r");
    MemoryStream input(bytes.substr(0, length));
    EXPECT_FALSE(reader->ContentReadFrom(input)) << length;
    // Without this the scene would gather one mesh for each length tried.
    reader->Destroy();
  }
  // Single damaged fields: the magic, a count far beyond the data, a
  // mapping mode, a layer slot naming a missing element.
  // Magic, version and count, then 8 points, then the element count.
  const std::size_t elementsAt = 4 + 4 + 4 + 8 * sizeof(FbxVector4);
  // Offsets count bytes from the start of the written content. With four doubles to a point,
  // elementsAt is 12 + 8 * 32 = 268, and the mapping mode lies 12 bytes on, at 280.
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"magic", 0, 0x12345678},
      {"control point count", 8, 0x7fffffff},
      {"element count", elementsAt, 0x7ffffff0},
      // Count, kind and empty name of the first element come before it.
      {"mapping mode of the first element", elementsAt + 4 + 4 + 4, 9},
  };
  for (const Case& c : cases) {
    // Each case starts from the intact bytes, so one damaged field alone must cause the refusal.
    std::string damaged = bytes;
    // The four bytes are overwritten in place, in the machine's own byte order, and the length
    // stays the same; memcpy needs no alignment at that offset.
    std::memcpy(&damaged[c.offset], &c.value, 4);
    FbxMesh* reader = FbxMesh::Create(scene, "r");
    MemoryStream input(damaged);
    EXPECT_FALSE(reader->ContentReadFrom(input)) << c.what;
    reader->Destroy();
  }
}
