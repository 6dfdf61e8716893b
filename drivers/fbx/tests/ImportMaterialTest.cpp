// Materials, textures and metadata of an import, on SDK scenes built in
// memory: inherited slots, material kinds, transparency, texture paths and
// failed loads, UV-set channels, shared instance definitions and metadata
// property types.

#include "ImportTestSupport.h"

#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>

#include <filesystem>

using namespace fbximport;

namespace {

// Keys for getMetadata on a converted spatial. metadataOf takes one of them along with the class
// expected under it, so a test must pair semantic with qzSemanticMetaData and instance with
// qzInstanceMetaData, or it reads null.
constexpr std::int32_t kSemanticMetadata = 3;
constexpr std::int32_t kInstanceMetadata = 4;

// Four control points as flat x, y, z triples: a unit square in the plane z = 0, counter-clockwise
// seen from +z.
const std::vector<double> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// Null stands for three cases: no spatial, no metadata under the key, or metadata of another
// class. A test that expects null therefore has to show elsewhere that the node itself exists. The
// result is a raw pointer, so the caller keeps the converted root alive while using it.
template <class T> T* metadataOf(qz::qzSpatial* spatial, std::int32_t type) {
  qz::qzMetadataInterface* metadata = spatial ? spatial->getMetadata(type).get() : nullptr;
  return metadata && metadata->IsDerived(T::TYPE) ? static_cast<T*>(metadata) : nullptr;
}

// Each test builds its SDK scene first, calls convert() once, then looks up the results by node
// name. Members are destroyed in reverse order: the driver goes before the manager that owns the
// scene, and the temporary folder goes last.
class FbxImportMaterials : public ::testing::Test {
protected:
  FbxImportMaterials() : mManager(newManager()) { mScene = FbxScene::Create(mManager.get(), "scene"); }

  // The temporary folder is passed as the folder of the imported file, so relative texture names
  // resolve below it. The check is an EXPECT because a gtest ASSERT cannot be used in a function
  // that returns a value; on failure the test goes on with whatever result holds.
  qz::qzPointer<qz::qzSpatial> convert() {
    qz::qzPointer<qz::qzSpatial> result;
    std::string error;
    EXPECT_TRUE(convertInMemory(mDriver, *mScene, result, error, false, mDir.path())) << error;
    return result;
  }

  // The factor is the opposite of alpha: 0.25 here is expected as an alpha of 0.75 after the
  // import, and the default 0 means opaque.
  FbxSurfacePhong* phong(const char* name, double transparency = 0.0) {
    FbxSurfacePhong* material = FbxSurfacePhong::Create(mScene, name);
    material->TransparencyFactor.Set(transparency);
    material->Diffuse.Set(FbxDouble3(0.25, 0.5, 0.75));
    return material;
  }

  // Each call connects one more source to the material's diffuse property, so two calls on one
  // material give it two diffuse textures. The UV-set name is what the import later matches
  // against the sets of a mesh to choose the channel.
  FbxFileTexture* texture(FbxSurfaceMaterial* material, const char* file, const char* uvSet = "uv") {
    FbxFileTexture* made = FbxFileTexture::Create(mScene, file);
    made->SetFileName(file);
    made->UVSet.Set(FbxString(uvSet));
    material->FindProperty("DiffuseColor").ConnectSrcObject(made);
    return made;
  }

  /// A one-triangle mesh node under the root with the materials as slots,
  /// each polygon taking the slot of its index.
  FbxNode* meshNode(const char* name, std::vector<FbxSurfaceMaterial*> slots, FbxNode* parent = nullptr,
                    std::vector<int> polygonSlots = {0}) {
    // All polygons use the same three corners, because only their number and their slots matter
    // here: {0, 1} gives two identical triangles in two material groups.
    std::vector<std::vector<int>> polygons;
    for (std::size_t i = 0; i < polygonSlots.size(); ++i) polygons.push_back({0, 1, 2});
    FbxMesh* mesh = addMesh(*mScene, kSquare, polygons, name);
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // One entry per polygon, in polygon order, which is what by-polygon mapping reads. The values
    // index the node's slots, or its parent's when the node has none.
    for (int slot : polygonSlots) materials->GetIndexArray().Add(slot);
    FbxNode* node = addMeshNode(*mScene, parent ? *parent : *mScene->GetRootNode(), name, mesh);
    for (FbxSurfaceMaterial* slot : slots) node->AddMaterial(slot);
    return node;
  }

  // Each name goes to a layer of its own, in the order given. That order decides the channel: the
  // tests expect the first set on channel 1 and the second on channel 2.
  void addUvSets(FbxNode* node, std::initializer_list<const char*> names) {
    FbxMesh* mesh = node->GetMesh();
    int index = 0;
    for (const char* name : names) {
      FbxLayerElementUV* uvs = FbxLayerElementUV::Create(mesh, name);
      // With this mapping one coordinate serves every corner, so the sets need no data that fits
      // the mesh.
      uvs->SetMappingMode(FbxLayerElement::eAllSame);
      uvs->GetDirectArray().Add(FbxVector2(0.5, 0.5));
      while (mesh->GetLayerCount() <= index) mesh->CreateLayer();
      mesh->GetLayer(index++)->SetUVs(uvs, FbxLayerElement::eTextureDiffuse);
    }
  }

  std::vector<qz::qzErrorMessage> messages() { return messagesOf(mDriver); }

  // Gives null when the node has fewer geometries than asked for. The cast to an unsigned type
  // also turns a negative index into a huge one, which fails the same comparison.
  qz::qzGeometry* geometryOf(qz::qzSpatial* root, const char* name, int index = 0) {
    const auto found = geometries(find(root, name));
    return std::size_t(index) < found.size() ? found[std::size_t(index)] : nullptr;
  }

  qztest::ScopedTempDir mDir;
  // Owns the scene and the objects made in it, so mScene and the pointers returned by the helpers
  // above are never deleted by the tests.
  std::unique_ptr<FbxManager, ManagerDeleter> mManager;
  FbxScene* mScene = nullptr;
  qz::qzFBXMeshDriver mDriver;
};

} // namespace

TEST_F(FbxImportMaterials, ANodeWithoutSlotsTakesItsParentsEntries) {
  FbxNode* parent = addNode(*mScene, *mScene->GetRootNode(), "Parent");
  parent->AddMaterial(phong("first"));
  parent->AddMaterial(phong("second"));
  // The child has no materials, yet its polygons name slots 0 and 1. They can only be resolved
  // through the parent, and two different slots make two geometries, found below at indices 0 and
  // 1 in slot order.
  meshNode("Child", {}, parent, {0, 1});
  const auto root = convert();
  qz::qzGeometry* first = geometryOf(root.get(), "Child", 0);
  qz::qzGeometry* second = geometryOf(root.get(), "Child", 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->getMaterialState()->GetName(), "first");
  EXPECT_EQ(second->getMaterialState()->GetName(), "second");
}

TEST_F(FbxImportMaterials, PhongMaterialsConvertAndOtherKindsShowTheDefault) {
  FbxSurfacePhong* shared = phong("glass", 0.25);
  meshNode("A", {shared});
  meshNode("B", {shared});
  meshNode("Matte", {FbxSurfaceLambert::Create(mScene, "matte")});
  // A slot without a material, to be compared with the Lambert material above: both must end in
  // the same state object.
  meshNode("Empty", {nullptr});
  const auto root = convert();
  qz::qzGeometry* a = geometryOf(root.get(), "A");
  ASSERT_TRUE(a && geometryOf(root.get(), "B"));
  const qz::qzMaterialState& glass = *a->getMaterialState();
  EXPECT_EQ(glass.GetName(), "glass");
  // 1 - 0.25: the transparency factor becomes its complement.
  EXPECT_FLOAT_EQ(glass.getAlpha(), 0.75f);
  EXPECT_EQ(glass.getDiffuse(), Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(geometryOf(root.get(), "B")->getMaterialState(), &glass) << "one state per SDK material";
  const qz::qzMaterialState* matte = geometryOf(root.get(), "Matte")->getMaterialState();
  EXPECT_NE(matte, &glass);
  EXPECT_EQ(geometryOf(root.get(), "Empty")->getMaterialState(), matte) << "both show the default material";
}

TEST_F(FbxImportMaterials, TexturePathsAreJoinedToTheFileFolderAndEveryFailedLoadIsReported) {
  std::filesystem::create_directories(mDir.file("maps"));
  // The image has to be on disk before convert() runs, since textures are read during the
  // conversion.
  ASSERT_TRUE(qz::qzIoManager::get().getImageIOManager().saveImage(*makeImage("wood"), mDir.file("maps/wood.png")));
  FbxSurfacePhong* first = phong("first");
  FbxSurfacePhong* second = phong("second");
  // The names use backslashes, while the file was saved with a forward slash and the messages
  // below are expected with forward slashes. The import therefore has to change the separators on
  // any platform.
  texture(first, "maps\\wood.png");
  texture(second, "maps\\wood.png");
  texture(first, "maps\\missing.png");
  texture(second, "maps\\missing.png");
  meshNode("A", {first});
  meshNode("B", {second});
  const auto root = convert();
  const qz::qzTextureState* a = geometryOf(root.get(), "A")->getTextureState();
  const qz::qzTextureState* b = geometryOf(root.get(), "B")->getTextureState();
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->getNbTexture(), 1) << "the missing texture is not made";
  EXPECT_EQ(a->getTexture(0)->GetImage(), b->getTexture(0)->GetImage()) << "each file is read once";
  const auto list = messages();
  // Two materials name the same missing file, and each gives its own message. A successful load is
  // shared between materials, but a failure must not silence the later ones.
  ASSERT_EQ(list.size(), 2u);
  for (const auto& message : list) {
    EXPECT_EQ(message.mCode, 2);
    EXPECT_EQ(message.mMessage, mDir.path() + "/maps/missing.png");
  }
}

TEST_F(FbxImportMaterials, TexturesBindToTheChannelOfTheirUvSetAndAreCopiedForAnother) {
  std::filesystem::create_directories(mDir.file("maps"));
  ASSERT_TRUE(qz::qzIoManager::get().getImageIOManager().saveImage(*makeImage("wood"), mDir.file("maps/wood.png")));
  FbxSurfacePhong* material = phong("wood");
  // One material serves both meshes, but its set "detail" is second on Two and first on One. A
  // single texture cannot carry channel 2 and channel 1 at once, so the second mesh needs its own
  // state and texture, while the image can stay shared.
  texture(material, "maps/wood.png", "detail");
  FbxNode* two = meshNode("Two", {material});
  addUvSets(two, {"base", "detail"});
  FbxNode* one = meshNode("One", {material});
  addUvSets(one, {"detail"});
  const auto root = convert();
  const qz::qzTextureState* first = geometryOf(root.get(), "Two")->getTextureState();
  const qz::qzTextureState* second = geometryOf(root.get(), "One")->getTextureState();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->getTexture(0)->GetChannel(), 2);
  EXPECT_NE(second, first) << "a copy of the state";
  EXPECT_EQ(second->getTexture(0)->GetChannel(), 1);
  EXPECT_NE(second->getTexture(0), first->getTexture(0));
  EXPECT_EQ(second->getTexture(0)->GetImage(), first->getTexture(0)->GetImage());
  // Only the low byte is compared with the texture type; higher bits of the value are left out of
  // the check.
  EXPECT_EQ(first->getTexture(0)->getBaseTexType() & 0xff, qz::qzTexture::DIFFUSE);
}

TEST_F(FbxImportMaterials, MetadataObjectsBecomeSharedSemanticAndInstanceMetadata) {
  FbxObjectMetaData* definition = FbxObjectMetaData::Create(mScene, "com.3davavi:instancedefinitionid");
  FbxObjectMetaData* component = FbxObjectMetaData::Create(mScene, "com.3davavi:componentmetadata");
  FbxProperty::Create(component, FbxStringDT, "name").Set(FbxString("bolt"));
  FbxProperty::Create(component, FbxIntDT, "count").Set(-7);
  FbxProperty::Create(component, FbxEnumDT, "kind").Set(2);
  FbxObjectMetaData* values = FbxObjectMetaData::Create(mScene, "com.3davavi:instancemetadata");
  FbxProperty::Create(values, FbxDoubleDT, "mass").Set(2.5);
  FbxObjectMetaData* other = FbxObjectMetaData::Create(mScene, "com.other:data");
  FbxNode* a = addNode(*mScene, *mScene->GetRootNode(), "A");
  FbxNode* b = addNode(*mScene, *mScene->GetRootNode(), "B");
  FbxNode* alone = addNode(*mScene, *mScene->GetRootNode(), "Alone");
  // Both nodes connect to the very same SDK objects, so the results can be compared by address:
  // one definition id and one semantic object for the two nodes.
  for (FbxNode* node : {a, b}) {
    node->ConnectSrcObject(definition);
    node->ConnectSrcObject(component);
  }
  // This node has values but no definition object, and it must still get instance metadata. The
  // object of the other kind beside them must add no semantic metadata, as the last check shows.
  alone->ConnectSrcObject(values);
  alone->ConnectSrcObject(other);
  const auto root = convert();

  auto* instanceA = metadataOf<qz::qzInstanceMetaData>(find(root.get(), "A"), kInstanceMetadata);
  auto* instanceB = metadataOf<qz::qzInstanceMetaData>(find(root.get(), "B"), kInstanceMetadata);
  auto* instanceAlone = metadataOf<qz::qzInstanceMetaData>(find(root.get(), "Alone"), kInstanceMetadata);
  ASSERT_TRUE(instanceA && instanceB && instanceAlone);
  EXPECT_EQ(instanceA->getInstanceDefId().get(), instanceB->getInstanceDefId().get());
  EXPECT_NE(instanceAlone->getInstanceDefId().get(), instanceA->getInstanceDefId().get());
  EXPECT_DOUBLE_EQ(instanceAlone->getInstanceMd().find("mass")->second.toReal(), 2.5);

  auto* semanticA = metadataOf<qz::qzSemanticMetaData>(find(root.get(), "A"), kSemanticMetadata);
  ASSERT_NE(semanticA, nullptr);
  EXPECT_EQ(semanticA, metadataOf<qz::qzSemanticMetaData>(find(root.get(), "B"), kSemanticMetadata));
  const auto& map = semanticA->get();
  // Three properties were set, and two remain: the string and the integer, each checked below for
  // its variant type as well as its value.
  ASSERT_EQ(map.size(), 2u) << "the enum is skipped";
  EXPECT_EQ(map.find("name")->second.getType(), qz::qzVariant::STRING);
  EXPECT_EQ(map.find("name")->second.getString(), "bolt");
  EXPECT_EQ(map.find("count")->second.getType(), qz::qzVariant::INTEGER);
  EXPECT_EQ(map.find("count")->second.toInteger(), -7);
  EXPECT_EQ(metadataOf<qz::qzSemanticMetaData>(find(root.get(), "Alone"), kSemanticMetadata), nullptr);
}

TEST_F(FbxImportMaterials, ACopyOfASharedMeshCarriesOnlyItsOwnNodesMetadata) {
  FbxObjectMetaData* component = FbxObjectMetaData::Create(mScene, "com.3davavi:componentmetadata");
  FbxProperty::Create(component, FbxStringDT, "name").Set(FbxString("bolt"));
  FbxObjectMetaData* values = FbxObjectMetaData::Create(mScene, "com.3davavi:instancemetadata");
  FbxProperty::Create(values, FbxDoubleDT, "mass").Set(2.5);
  FbxMesh* mesh = addMesh(*mScene, kSquare, {{0, 1, 2}});
  // First must be added before Second: the mesh is converted for First, with the metadata
  // connected to it, and Second then gets a copy. Metadata left on the copied spatial would show
  // up on Second.
  FbxNode* first = addMeshNode(*mScene, *mScene->GetRootNode(), "First", mesh);
  first->ConnectSrcObject(component);
  first->ConnectSrcObject(values);
  addMeshNode(*mScene, *mScene->GetRootNode(), "Second", mesh);
  const auto root = convert();
  qz::qzSpatial* second = find(root.get(), "Second");
  ASSERT_TRUE(find(root.get(), "First") && second);
  EXPECT_NE(metadataOf<qz::qzSemanticMetaData>(find(root.get(), "First"), kSemanticMetadata), nullptr);
  EXPECT_EQ(metadataOf<qz::qzSemanticMetaData>(second, kSemanticMetadata), nullptr);
  EXPECT_EQ(metadataOf<qz::qzInstanceMetaData>(second, kInstanceMetadata), nullptr)
      << "the first node's instance values and definition are not the copy's";
}
