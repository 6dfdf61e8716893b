// What the binary FBX writer produces is read back by assimp (an
// independent reader), by our record reader and by our importer.

#include "FbxFileObjects.h"
#include "FbxRecordReader.h"
#include "FbxTestSupport.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace fbxtest;
using fbxsdk_impl::FbxRecordDocument;
using fbxsdk_impl::FbxRecordReader;

namespace {

// One metadata property of each value type the import converts, and one it
// skips (enum).
struct PropertyCase {
  // Key of the round trip: SetUp creates the property under this name and the import test looks it
  // up by the same name, so names must be unique within the table.
  const char* name;
  FbxDataType type;
  std::function<void(FbxProperty&)> set;
  // Compares for exact equality with the value that set stored, without tolerance. A double
  // narrowed to float on the way would turn 0.1 into about 0.10000000149 and fail.
  std::function<void(const FbxProperty&)> check;
};

// SetUp and the import test both loop over this one table, so a row added here is written and
// checked with no other change. Several values fail if a narrower or signed type is used on the
// way: 4000000000 is above the signed 32-bit maximum of 2147483647, -1234567890123 needs more than
// 32 bits, and 0xfedcba9876543210 has its top bit set. The string is built with an explicit length
// of 7, because its second character is a null that would otherwise end it after "a".
const std::vector<PropertyCase>& propertyCases() {
  static const std::vector<PropertyCase> cases = {
      {"uint", FbxUIntDT, [](FbxProperty& p) { p.Set(4000000000u); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<unsigned>(), 4000000000u); }},
      {"longlong", FbxLongLongDT, [](FbxProperty& p) { p.Set(std::int64_t(-1234567890123)); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<std::int64_t>(), -1234567890123); }},
      {"ulonglong", FbxULongLongDT, [](FbxProperty& p) { p.Set(std::uint64_t(0xfedcba9876543210ull)); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<std::uint64_t>(), 0xfedcba9876543210ull); }},
      {"bool", FbxBoolDT, [](FbxProperty& p) { p.Set(true); },
       [](const FbxProperty& p) { EXPECT_TRUE(p.Get<bool>()); }},
      {"int", FbxIntDT, [](FbxProperty& p) { p.Set(-42); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<int>(), -42); }},
      {"float", FbxFloatDT, [](FbxProperty& p) { p.Set(0.1f); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<float>(), 0.1f); }},
      {"double", FbxDoubleDT, [](FbxProperty& p) { p.Set(0.1); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<double>(), 0.1); }},
      {"double2", FbxDouble2DT, [](FbxProperty& p) { p.Set(FbxDouble2(1.5, -2.5)); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<FbxDouble2>(), FbxDouble2(1.5, -2.5)); }},
      {"double3", FbxDouble3DT, [](FbxProperty& p) { p.Set(FbxDouble3(1, 2, 3)); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<FbxDouble3>(), FbxDouble3(1, 2, 3)); }},
      {"double4", FbxDouble4DT, [](FbxProperty& p) { p.Set(FbxDouble4(1, 2, 3, 4)); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<FbxDouble4>(), FbxDouble4(1, 2, 3, 4)); }},
      {"string", FbxStringDT, [](FbxProperty& p) { p.Set(FbxString(std::string("a\0b \"c\"", 7))); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<FbxString>().str(), std::string("a\0b \"c\"", 7)); }},
      {"enum", FbxEnumDT, [](FbxProperty& p) { p.Set(3); },
       [](const FbxProperty& p) { EXPECT_EQ(p.Get<int>(), 3); }},
  };
  return cases;
}

// An array and not a pointer, so sizeof gives the length. It counts the terminating null too,
// which is why its users subtract 1.
const char kTextureBytes[] = "\x89PNG\r\n\x1a\nnot really an image, but bytes to carry";

// Builds the scene the tests share: Group under the root, Cube under Group, two materials, one
// texture and three metadata objects. GoogleTest makes a new fixture for each test, so each
// exports its own scene into its own folder, and a change here must be matched by the expectations
// in the tests below.
class WriterInterop : public ::testing::Test {
protected:
  void SetUp() override {
    manager = makeManager();
    scene = FbxScene::Create(manager.get(), "scene");
    scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::mm);
    // The front vector is negated by a cast, as the enum has no negative names. The import test
    // expects it back as eParityOdd with a separate sign of -1.
    scene->GetGlobalSettings().SetAxisSystem(
        FbxAxisSystem(FbxAxisSystem::eZAxis, static_cast<FbxAxisSystem::EFrontVector>(-FbxAxisSystem::eParityOdd),
                      FbxAxisSystem::eRightHanded));

    FbxNode* group = FbxNode::Create(scene, "Group");
    group->SetNodeAttribute(FbxNull::Create(scene, "GroupNull"));
    // Three different angles together with a non-uniform scale make the local matrix sensitive to
    // the order of its factors, so a reader that combines them differently misses the expected
    // matrix.
    group->LclTranslation.Set(FbxDouble3(1, 2, 3));
    group->LclRotation.Set(FbxDouble3(10, 20, 30));
    group->LclScaling.Set(FbxDouble3(1, 2, 3));
    group->Show.Set(false);
    group->Visibility.Set(0.5);
    scene->GetRootNode()->AddChild(group);

    FbxNode* cube = FbxNode::Create(scene, "Cube");
    group->AddChild(cube);
    mesh = makeCube(scene, "CubeMesh");
    cube->SetNodeAttribute(mesh);
    FbxSurfacePhong* red = FbxSurfacePhong::Create(scene, "Red");
    red->Diffuse.Set(FbxDouble3(0.8, 0.1, 0.2));
    red->Emissive.Set(FbxDouble3(0.25, 0.5, 0.75));
    red->TransparencyFactor.Set(0.25);
    red->Shininess.Set(12.0);
    FbxSurfacePhong* blue = FbxSurfacePhong::Create(scene, "Blue");
    blue->Diffuse.Set(FbxDouble3(0.1, 0.2, 0.9));
    // The order sets the material slots, Red 0 and Blue 1, and the assimp test expects its meshes
    // in that order.
    cube->AddMaterial(red);
    cube->AddMaterial(blue);

    texturePath = folder.file("brick.png");
    writeFile(texturePath, std::string(kTextureBytes, sizeof(kTextureBytes) - 1));
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "brick");
    texture->SetFileName(texturePath.c_str());
    texture->UVSet.Set(FbxString("map2"));
    texture->SetTranslation(0.25, 0.5);
    red->Diffuse.ConnectSrcObject(texture);

    const char* names[] = {"com.3davavi:componentmetadata", "com.3davavi:instancemetadata",
                           "com.3davavi:instancedefinitionid"};
    // The index matters from here on: 0 takes one property per table row, 1 takes the single
    // "part" string, and 2 is the definition that gets two owners.
    for (const char* name : names) metadata.push_back(FbxObjectMetaData::Create(scene, name));
    for (const PropertyCase& c : propertyCases()) {
      FbxProperty property = FbxProperty::Create(metadata[0], c.type, c.name);
      c.set(property);
    }
    FbxProperty::Create(metadata[1], FbxStringDT, "part").Set(FbxString("bolt"));
    cube->ConnectSrcObject(metadata[0]);
    cube->ConnectSrcObject(metadata[1]);
    mesh->ConnectSrcObject(metadata[2]);
    // Second connection of the same object. The file must still hold three metadata objects, not
    // four, and the import must give one object with two connections.
    scene->GetRootNode()->ConnectSrcObject(metadata[2]);
  }

  // Writes the fixture's scene to path. The steps are chained with &&, so the first that fails
  // skips the rest, and the exporter's message, if it has one, is added as a test failure. Callers
  // still have to assert the result, since a failure without a message is reported only by the
  // return value.
  bool exportTo(const std::string& path, bool embed = true) {
    FbxIOSettings* settings = FbxIOSettings::Create(manager.get(), "IOSRoot");
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", embed);
    FbxExporter* exporter = FbxExporter::Create(manager.get(), "");
    const bool ok = exporter->Initialize(path.c_str(), -1, settings) &&
                    exporter->SetFileExportVersion("FBX201400") && exporter->Export(scene);
    if (!ok && exporter->GetStatus().GetErrorString()) ADD_FAILURE() << exporter->GetStatus().GetErrorString();
    return ok;
  }

  // Declared before the manager and so destroyed after it, as members go in reverse order.
  TempFolder folder;
  ManagerPtr manager;
  FbxScene* scene = nullptr;
  FbxMesh* mesh = nullptr;
  std::vector<FbxObjectMetaData*> metadata;
  std::string texturePath;
};

// Depth-first search that returns the first node of that name, or null when there is none; node
// itself must not be null. Searching by name keeps the test independent of how many levels the
// reader puts above Group.
const aiNode* findNode(const aiNode* node, const char* name) {
  if (std::strcmp(node->mName.C_Str(), name) == 0) return node;
  for (unsigned i = 0; i < node->mNumChildren; ++i)
    if (const aiNode* found = findNode(node->mChildren[i], name)) return found;
  return nullptr;
}

} // namespace

TEST_F(WriterInterop, AssimpReadsNodesPolygonsLayersMaterialsAndEmbeddedTexture) {
  const std::string path = folder.file("scene.fbx");
  ASSERT_TRUE(exportTo(path));
  Assimp::Importer importer;
  // The flags are 0, so assimp runs no post-processing and the quads stay quads, which the
  // four-index check below relies on. The importer owns the returned scene, so it must outlive
  // every use of read.
  const aiScene* read = importer.ReadFile(path, 0);
  ASSERT_NE(read, nullptr) << importer.GetErrorString();

  const aiNode* group = findNode(read->mRootNode, "Group");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->mNumChildren, 1u);
  const aiNode* cube = group->mChildren[0];
  EXPECT_STREQ(cube->mName.C_Str(), "Cube");
  // The indices are swapped in the comparison because assimp keeps the translation in the last
  // column and FbxAMatrix in the last row: the x translation of 1 is mTransformation[0][3] on one
  // side and Get(3, 0) on the other.
  const FbxAMatrix expected = scene->GetRootNode()->GetChild(0)->EvaluateLocalTransform();
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) EXPECT_NEAR(group->mTransformation[r][c], expected.Get(c, r), 1e-5);

  // Two material slots: assimp splits the cube into one mesh per material.
  ASSERT_EQ(cube->mNumMeshes, 2u);
  unsigned faces = 0;
  std::vector<std::string> materialNames;
  for (unsigned i = 0; i < cube->mNumMeshes; ++i) {
    const aiMesh* part = read->mMeshes[cube->mMeshes[i]];
    faces += part->mNumFaces;
    EXPECT_EQ(part->mNumFaces, 3u);
    for (unsigned f = 0; f < part->mNumFaces; ++f) EXPECT_EQ(part->mFaces[f].mNumIndices, 4u);
    EXPECT_TRUE(part->HasNormals());
    EXPECT_TRUE(part->HasTextureCoords(0));
    EXPECT_TRUE(part->HasTextureCoords(1));
    aiString name;
    read->mMaterials[part->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
    materialNames.push_back(name.C_Str());
  }
  EXPECT_EQ(faces, 6u);
  EXPECT_EQ(materialNames, (std::vector<std::string>{"Red", "Blue"}));

  const aiMaterial* red = read->mMaterials[read->mMeshes[cube->mMeshes[0]]->mMaterialIndex];
  aiColor3D diffuse, emissive;
  float transparency = 0, shininess = 0;
  ASSERT_EQ(red->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse), aiReturn_SUCCESS);
  ASSERT_EQ(red->Get(AI_MATKEY_COLOR_EMISSIVE, emissive), aiReturn_SUCCESS);
  // Assimp gives colours as floats by default, and 0.8 has no exact float form, hence the
  // tolerance.
  EXPECT_NEAR(diffuse.r, 0.8, 1e-6);
  EXPECT_NEAR(diffuse.b, 0.2, 1e-6);
  EXPECT_NEAR(emissive.g, 0.5, 1e-6);
  ASSERT_EQ(red->Get(AI_MATKEY_TRANSPARENCYFACTOR, transparency), aiReturn_SUCCESS);
  EXPECT_NEAR(transparency, 0.25, 1e-6);
  ASSERT_EQ(red->Get(AI_MATKEY_SHININESS, shininess), aiReturn_SUCCESS);
  EXPECT_NEAR(shininess, 12.0, 1e-6);

  ASSERT_EQ(read->mNumTextures, 1u);
  const aiTexture* texture = read->mTextures[0];
  // In assimp a height of 0 marks a texture kept as its file's bytes, and mWidth is then the byte
  // count, not a width in pixels.
  EXPECT_EQ(texture->mHeight, 0u);
  // Asserted and not just expected, so that memcmp below runs only when the buffer has the length
  // it reads.
  ASSERT_EQ(texture->mWidth, sizeof(kTextureBytes) - 1);
  EXPECT_EQ(std::memcmp(texture->pcData, kTextureBytes, sizeof(kTextureBytes) - 1), 0);

  int upAxis = -1;
  float unit = 0;
  ASSERT_TRUE(read->mMetaData->Get("UpAxis", upAxis));
  EXPECT_EQ(upAxis, 2);
  ASSERT_TRUE(read->mMetaData->Get("UnitScaleFactor", unit));
  // The unit is counted in centimetres, so millimetres give 0.1.
  EXPECT_FLOAT_EQ(unit, 0.1f);
}

TEST_F(WriterInterop, RecordReaderSeesTheRecordsWritten) {
  const std::string path = folder.file("scene.fbx");
  ASSERT_TRUE(exportTo(path));
  FbxRecordDocument document;
  std::string error;
  ASSERT_TRUE(FbxRecordReader::readFile(path, document, error)) << error;
  EXPECT_TRUE(document.binary);
  // The number that the "FBX201400" set in exportTo stands for in the file.
  EXPECT_EQ(document.version, 7400u);
  fbxsdk_impl::FbxFileObjects objects;
  objects.read(document);

  const fbxsdk_impl::FbxFileObject* geometry = nullptr;
  int metadataCount = 0;
  for (const auto& object : objects.objects()) {
    if (object.kind == "Geometry") geometry = &object;
    if (object.kind == "ObjectMetaData") ++metadataCount;
  }
  EXPECT_EQ(metadataCount, 3);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->name, "CubeMesh");
  const auto* corners = geometry->record->child("PolygonVertexIndex");
  ASSERT_NE(corners, nullptr);
  // The last corner of each polygon is stored as its bitwise complement, which marks the polygon's
  // end: 0, 2, 3, ~1 (that is, -2) is the quad 0, 2, 3, 1. A plain minus sign could not mark
  // vertex 0. Six quads of four corners give 24 entries.
  const std::vector<std::int64_t> expected = {0, 2, 3, ~1, 4, 5, 7, ~6, 0, 1, 5, ~4,
                                              2, 6, 7, ~3, 0, 4, 6, ~2, 1, 3, 7, ~5};
  EXPECT_EQ(corners->values.at(0).integers(), expected);
  const auto* normals = geometry->record->child("LayerElementNormal");
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ(normals->child("MappingInformationType")->values.at(0).asString(), "ByVertice");
  // One normal per vertex and not per corner: 8 vertices times 3 components is 24.
  EXPECT_EQ(normals->child("Normals")->values.at(0).reals().size(), 24u);
  int uvLayers = 0;
  for (const auto& record : geometry->record->children) uvLayers += record.name == "LayerElementUV";
  EXPECT_EQ(uvLayers, 2);
  const auto* layer = geometry->record->child("Layer");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->children.size(), 1u + 3u); // version, normals, material, UV set 0
}

TEST_F(WriterInterop, ImporterReadsBackMetadataOfEveryTypeAndNodeState) {
  const std::string path = folder.file("scene.fbx");
  ASSERT_TRUE(exportTo(path));
  // A second scene in the same manager, so what is checked below comes from the file and not from
  // the fixture's objects.
  FbxScene* back = FbxScene::Create(manager.get(), "back");
  FbxImporter* importer = FbxImporter::Create(manager.get(), "");
  ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
  ASSERT_TRUE(importer->Import(back)) << importer->GetStatus().GetErrorString();

  // Filled by both axis calls below. The value checked is the one left by GetFrontVector, so that
  // call has to come last.
  int sign = 0;
  EXPECT_EQ(back->GetGlobalSettings().GetAxisSystem().GetUpVector(sign), FbxAxisSystem::eZAxis);
  EXPECT_EQ(back->GetGlobalSettings().GetAxisSystem().GetFrontVector(sign), FbxAxisSystem::eParityOdd);
  EXPECT_EQ(sign, -1);
  EXPECT_EQ(back->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 0.1);

  FbxNode* group = back->GetRootNode()->GetChild(0);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->GetName(), "Group");
  EXPECT_FALSE(group->Show.Get());
  EXPECT_EQ(group->Visibility.Get(), 0.5);
  EXPECT_EQ(group->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eNull);
  FbxNode* cube = group->GetChild(0);
  ASSERT_NE(cube, nullptr);
  ASSERT_NE(cube->GetMesh(), nullptr);
  EXPECT_EQ(cube->GetMesh()->GetPolygonCount(), 6);
  EXPECT_EQ(cube->GetMaterialCount(), 2);
  EXPECT_TRUE(cube->GetMaterial(0)->GetClassId().Is(FbxSurfacePhong::ClassId));

  const FbxCriteria metadataKind = FbxCriteria::ObjectType(FbxObjectMetaData::ClassId);
  // The criteria leave out sources of other kinds. The indices used below follow the order in
  // which SetUp connected the two objects.
  ASSERT_EQ(cube->GetSrcObjectCount(metadataKind), 2);
  FbxObject* component = cube->GetSrcObject(metadataKind, 0);
  EXPECT_STREQ(component->GetName(), "com.3davavi:componentmetadata");
  for (const PropertyCase& c : propertyCases()) {
    SCOPED_TRACE(c.name);
    const FbxProperty property = component->FindProperty(c.name);
    // A failed assertion leaves the whole test, so later rows are not checked then; the trace
    // above names the row that stopped it.
    ASSERT_TRUE(property.IsValid());
    EXPECT_EQ(property.GetPropertyDataType().GetType(), c.type.GetType());
    c.check(property);
  }
  EXPECT_STREQ(cube->GetSrcObject(metadataKind, 1)->GetName(), "com.3davavi:instancemetadata");
  // The definition is shared by the mesh and the scene's root.
  ASSERT_EQ(cube->GetMesh()->GetSrcObjectCount(metadataKind), 1);
  // Compares pointers, not names: two equal copies of the definition would fail here.
  EXPECT_EQ(back->GetRootNode()->GetSrcObject(metadataKind, 0), cube->GetMesh()->GetSrcObject(metadataKind, 0));
}
