// What an export writes, read back by the stand-in's importer and by
// assimp: the tree as converted from the root's children, shared meshes,
// units, textures as embedded PNG files that do not outlive the export,
// visibility, metadata objects and their property types, COLLADA files,
// and geometries that are left out.

#include "ExportTestSupport.h"

#include <qzFBX/qzFbxExportContext.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <assimp/material.h>

#include <cmath>
#include <map>
#include <numeric>

using namespace fbxexport;

namespace {

/// A node class of its own type, which the export does not know.
class UnknownNode : public qz::qzNode {
public:
  // The parent link makes this a kind of qzNode in the type chain, and its children are ordinary
  // ones. The skip test therefore shows that deriving from qzNode does not get a type converted;
  // its own TYPE has to be known.
  inline static const qz::qzRtti TYPE{"test.UnknownNode", &qz::qzNode::TYPE};
  const qz::qzRtti& GetType() const override { return TYPE; }
};

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and its
// own driver. A setting made on mDriver, such as the media folder, cannot leak into the next test,
// and equal file names in two tests do not collide.
class FbxExport : public ::testing::Test {
protected:
  /// Saves root to name in the test's folder; the path, empty on failure.
  std::string saved(qz::qzSpatial* root, const std::string& name = "out.fbx",
                    qz::qzProgressNotifierInterface* notifier = nullptr) {
    const std::string path = mDir.file(name);
    // A failed save becomes an empty string, so callers test path.empty() before they read the
    // file. That keeps a failed export apart from a failed import.
    if (!save(mDriver, root, path, notifier)) return std::string();
    return path;
  }

  // Direct children only, in the order the reader holds them. Tests that index the result or
  // compare names rely on that order matching the order in which the children were attached.
  std::vector<FbxNode*> children(FbxNode* node) {
    std::vector<FbxNode*> nodes;
    for (int i = 0; i < node->GetChildCount(); ++i) nodes.push_back(node->GetChild(i));
    return nodes;
  }

  qztest::ScopedTempDir mDir;
  qz::qzFBXMeshDriver mDriver;
};

// Depth-first search that tests a node before its children and returns the first exact match, or
// null when the name is absent. It recurses once per level, so it suits the shallow trees of these
// tests.
const aiNode* findNode(const aiNode* node, const char* name) {
  if (std::strcmp(node->mName.C_Str(), name) == 0) return node;
  for (unsigned i = 0; i < node->mNumChildren; ++i)
    if (const aiNode* found = findNode(node->mChildren[i], name)) return found;
  return nullptr;
}

} // namespace

// The root's children are what gets converted, and a geometry at the root has none. The save must
// still succeed and give a readable file, with neither a node nor a mesh for the geometry.
TEST_F(FbxExport, ARootThatIsOneGeometryExportsTheRootNodeOnly) {
  const auto root = triangle("Only");
  root->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());
  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);
  // A root with its own transformation comes back from the reader as a
  // node of the root's name; the geometry itself has no node and no mesh.
  EXPECT_EQ(imported.root()->GetChildCount(true), imported.root()->GetChildCount());
  for (FbxNode* node : children(imported.root())) EXPECT_STRNE(node->GetName(), "Only");
  EXPECT_EQ(imported.count(FbxMesh::ClassId), 0);
  Assimp::Importer importer;
  // Flags of 0 request no post-processing, so mesh and face counts reflect the file and not a
  // later merge or split. The importer owns the returned scene, which is why it stays a local that
  // outlives every use of the pointer.
  const aiScene* scene = importer.ReadFile(path, 0);
  ASSERT_TRUE(scene) << importer.GetErrorString();
  EXPECT_EQ(scene->mNumMeshes, 0u);
}

TEST_F(FbxExport, AChildOfAnUnknownTypeIsSkippedWithItsSubtree) {
  const qz::qzPointer<UnknownNode> unknown = new UnknownNode();
  unknown->SetName("Unknown");
  unknown->attachChild(triangle("Below").get());
  unknown->attachChild(makeNode("AlsoBelow").get());
  // The five spatials are Root, Unknown, Below, AlsoBelow and Kept. Placing Kept after the unknown
  // node shows that skipping a subtree does not end the walk over its siblings.
  const auto root = makeNode("Root", {unknown.get(), triangle("Kept").get()});
  RecordingNotifier notifier;
  const std::string path = saved(root.get(), "out.fbx", &notifier);
  ASSERT_FALSE(path.empty());

  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);
  const auto nodes = children(imported.root());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_STREQ(nodes[0]->GetName(), "Kept");
  EXPECT_EQ(imported.count(FbxMesh::ClassId), 1);
  // N = 5 spatials; the root, the skipped node and the kept one advance by
  // 100 / N each, the subtree below the skipped node not at all.
  ASSERT_GE(notifier.increments.size(), 4u);
  // Each step is 100 / 5 = 20, so Root, Unknown and Kept bring the walk to 60. The 40 that Below
  // and AlsoBelow would have added is not reported.
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(notifier.increments[std::size_t(i)], 20.0) << i;
  EXPECT_DOUBLE_EQ(notifier.increments[3], 1.0);
  // The first four increments belong to the walk and the single step of 1 after it; the rest must
  // add up to 100 by themselves. The size check above keeps begin() + 4 inside the vector, and the
  // start value 0.0 makes the sum a double, where 0 would truncate every partial sum to an
  // integer.
  const double writer = std::accumulate(notifier.increments.begin() + 4, notifier.increments.end(), 0.0);
  EXPECT_NEAR(writer, 100.0, 1e-3);
}

TEST_F(FbxExport, GeometriesSharingBuffersAndMaterialShareOneMesh) {
  const auto first = triangle("First", {.normals = true, .textureCoordinates = true});
  const auto material = qz::qzPointer<qz::qzMaterialState>(new qz::qzMaterialState());
  material->SetName("Shared");
  first->setMaterialState(material.get(), true);
  // The second geometry takes the very buffer objects of the first, not copies with equal content,
  // and below it gets the same material object. Only the names differ, so nothing stands against
  // one mesh under two nodes.
  qz::qzPointer<qz::qzGeometry> second = new qz::qzGeometry(first->getVertexBuffer().get(),
                                                             first->getIndexBuffer().get());
  second->SetName("Second");
  second->setMaterialState(material.get(), true);
  const auto root = makeNode("Root", {first.get(), second.get()});
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());

  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);
  const auto nodes = children(imported.root());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(imported.count(FbxMesh::ClassId), 1);
  // Both pointers have to be non-null first, since two missing meshes would also compare equal in
  // the next check.
  ASSERT_TRUE(nodes[0]->GetMesh() && nodes[1]->GetMesh());
  EXPECT_EQ(nodes[0]->GetMesh(), nodes[1]->GetMesh());
  EXPECT_EQ(imported.count(FbxSurfacePhong::ClassId), 1);

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  ASSERT_TRUE(scene) << importer.GetErrorString();
  EXPECT_EQ(scene->mNumMeshes, 1u);
  const aiNode* a = findNode(scene->mRootNode, "First");
  const aiNode* b = findNode(scene->mRootNode, "Second");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->mNumMeshes, 1u);
  ASSERT_EQ(b->mNumMeshes, 1u);
  // In assimp a node's mMeshes holds indices into the scene's mesh array, so equal indices mean
  // that both nodes refer to the same mesh.
  EXPECT_EQ(a->mMeshes[0], b->mMeshes[0]);
  const aiMesh* mesh = scene->mMeshes[a->mMeshes[0]];
  EXPECT_EQ(mesh->mNumFaces, 1u);
  EXPECT_TRUE(mesh->HasNormals());
  EXPECT_TRUE(mesh->HasTextureCoords(0));
}

TEST_F(FbxExport, WorldUnitsGiveTheSystemUnit) {
  struct Case {
    double metres; // 0: no world-units metadata
    double centimetres;
  };
  // FBX states its system unit in centimetres, so the expected value is metres times 100: 0.001
  // gives 0.1 and 0.0254 gives 2.54. Without metadata the result equals that of 0.001, which means
  // a scene without units is written as millimetres.
  for (const Case& c : {Case{0.001, 0.1}, Case{0.0, 0.1}, Case{1.0, 100.0}, Case{0.0254, 2.54}}) {
    const auto root = makeNode("Root", {triangle("Part").get()});
    if (c.metres != 0.0) root->setMetadata(new qz::qzWorldUnitsMetaData(c.metres));
    const std::string path = saved(root.get());
    ASSERT_FALSE(path.empty());
    const Imported imported = importFile(path);
    ASSERT_TRUE(imported.scene);
    EXPECT_NEAR(imported.scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), c.centimetres, 1e-9)
        << c.metres;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_TRUE(scene && scene->mMetaData) << importer.GetErrorString();
    // assimp keeps the factor as a double or as a float.
    double unit = 0.0;
    float unitFloat = 0.0f;
    // Get fails when the stored type differs from that of the variable, so a failed read as double
    // is followed by one as float, and only the second failure ends the test.
    if (!scene->mMetaData->Get("UnitScaleFactor", unit)) {
      ASSERT_TRUE(scene->mMetaData->Get("UnitScaleFactor", unitFloat));
      unit = unitFloat;
    }
    // The tolerance is relative because the value may have passed through a float, which keeps
    // about seven digits. For 2.54 it allows an error of 2.54e-6, well above float rounding, while
    // the check on the double above can demand 1e-9.
    EXPECT_NEAR(unit, c.centimetres, 1e-6 * c.centimetres) << c.metres;
  }
}

TEST_F(FbxExport, TexturesAreEmbeddedUnderTheirOwnNamesAndLeaveNoFile) {
  // Two images named alike get two files; slashes and backslashes become
  // "_"; a file of the first name already beside the output stays as it
  // was, and the names move past it.
  qztest::writeFile(mDir.file("tex_0.png"), "not ours");
  const auto root = makeNode("Root");
  // The number in a file name runs on across images and does not restart for each name. With
  // tex_0.png taken, the first image becomes tex_1.png, the second tex_2.png, and the third, a/b\c
  // once the escape is resolved, becomes a_b_c_3.png.
  for (const char* name : {"tex", "tex", "a/b\\c"}) {
    const auto part = triangle(name, {.textureCoordinates = true});
    part->setTextureState(makeTextures({makeImage(name).get()}).get(), true);
    root->attachChild(part.get());
  }
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());
  // Checked before anything is imported, so the listing shows what the export itself left behind:
  // its output and the file that was there before, but none of the PNG files it embedded.
  EXPECT_EQ(filesIn(mDir.path()), (std::vector<std::string>{"out.fbx", "tex_0.png"}));
  EXPECT_EQ(qztest::readFile(mDir.file("tex_0.png")), "not ours");

  // The importer unpacks the embedded images into this second folder, which keeps them apart from
  // the export's own folder and lets their bytes be read below.
  qztest::ScopedTempDir media;
  const Imported imported = importFile(path, media.path());
  ASSERT_TRUE(imported.scene);
  std::vector<std::string> recorded;
  for (int i = 0; i < imported.count(FbxFileTexture::ClassId); ++i) {
    const auto* texture = static_cast<FbxFileTexture*>(imported.member(FbxFileTexture::ClassId, i));
    recorded.push_back(std::filesystem::path(texture->GetRelativeFileName()).filename().string());
    EXPECT_EQ(std::filesystem::path(texture->GetFileName()).parent_path(), media.path());
    // A PNG file starts with one non-text byte followed by the letters PNG, so characters 1 to 3
    // identify the format without decoding the image.
    EXPECT_EQ(qztest::readFile(texture->GetFileName()).substr(1, 3), "PNG");
    EXPECT_EQ(texture->UVSet.Get(), "texture_0");
  }
  // std::unique drops only adjacent duplicates, so the names have to be sorted first. The
  // comparison is then about distinct file names, whatever the number or order of the texture
  // objects that mention them.
  std::sort(recorded.begin(), recorded.end());
  recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
  EXPECT_EQ(recorded, (std::vector<std::string>{"a_b_c_3.png", "tex_1.png", "tex_2.png"}));

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  ASSERT_TRUE(scene) << importer.GetErrorString();
  EXPECT_EQ(scene->mNumTextures, 3u);
}

TEST_F(FbxExport, TexturesGoToTheMediaFolderWhenOneIsSet) {
  qztest::ScopedTempDir media;
  // The folder is fresh, so no name is taken and numbering starts at tex_0.png. After the save the
  // folder must be empty again, yet the texture still records the full path under it.
  mDriver.setUtf8MediaFolder(media.path());
  const auto part = triangle("Part", {.textureCoordinates = true});
  part->setTextureState(makeTextures({makeImage("tex").get()}).get(), true);
  const auto root = makeNode("Root", {part.get()});
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(filesIn(media.path()).empty());
  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);
  ASSERT_EQ(imported.count(FbxFileTexture::ClassId), 1);
  const auto* texture = static_cast<FbxFileTexture*>(imported.member(FbxFileTexture::ClassId, 0));
  EXPECT_EQ(std::string(texture->GetRelativeFileName()), media.path() + "/tex_0.png");
}

TEST_F(FbxExport, HiddenSpatialsAndTransformsTravel) {
  const auto hidden = triangle("Hidden");
  // The flag is set on the child alone. The checks below expect Show to be false there and true on
  // its parent, so visibility is written per spatial and does not spread upwards.
  hidden->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  const auto moved = makeNode("Moved", {hidden.get()});
  moved->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  moved->editLocalTransform(true).SetUniformScale(2.0f);
  const auto root = makeNode("Root", {moved.get()});
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());
  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);
  FbxNode* movedNode = imported.root()->GetChild(0);
  ASSERT_TRUE(movedNode);
  FbxNode* hiddenNode = movedNode->GetChild(0);
  ASSERT_TRUE(hiddenNode);
  EXPECT_FALSE(hiddenNode->Show.Get());
  EXPECT_TRUE(movedNode->Show.Get());
  EXPECT_NEAR(movedNode->LclScaling.Get()[0], 2.0, 1e-9);
}

TEST_F(FbxExport, LinesBecomeNodesOfAnEmptyCurve) {
  const qz::qzPointer<qz::qzLine> line = new qz::qzLine(4u);
  line->SetName("Line");
  // Both lines hang under the root, but this one must yield no node, and leaving it out must not
  // make the save fail.
  const qz::qzPointer<qz::qzLine> unreadable = new qz::qzLine(4, 0, true);
  unreadable->SetName("NoIndices");
  const auto root = makeNode("Root", {line.get(), unreadable.get()});
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());
  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);
  const auto nodes = children(imported.root());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_STREQ(nodes[0]->GetName(), "Line");
  ASSERT_TRUE(nodes[0]->GetNodeAttribute());
  EXPECT_EQ(nodes[0]->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eNurbsCurve);
}

TEST_F(FbxExport, MetadataBecomesObjectsWithTypedProperties) {
  qz::qzVariant::qzVariantMapImpl inner;
  // A nested map is written flat, with the keys joined by a dot: 7 stored under b, inside a,
  // becomes the property a.b. No property a exists on its own, which is checked near the end.
  inner["b"] = qz::qzVariant(std::int64_t(7));
  const double v2[2] = {1, 2}, v3[3] = {1, 2, 3}, v4[4] = {1, 2, 3, 4};
  struct Case {
    const char* key;
    qz::qzVariant value;
    FbxDataType type;
  };
  // Each entry pairs a value with the property type it must come back as. The integer -5000000000
  // lies below the 32-bit minimum of -2147483648, so it survives only as a 64-bit property, and a
  // string list is expected as a plain string.
  const std::vector<Case> cases = {
      {"integer", qz::qzVariant(std::int64_t(-5000000000)), FbxLongLongDT},
      {"real", qz::qzVariant(0.25), FbxDoubleDT},
      {"string", qz::qzVariant("text"), FbxStringDT},
      {"bool", qz::qzVariant(true), FbxBoolDT},
      {"vec2", qz::qzVariant(v2, 2), FbxDouble2DT},
      {"vec3", qz::qzVariant(v3, 3), FbxDouble3DT},
      {"vec4", qz::qzVariant(v4, 4), FbxDouble4DT},
      {"list", qz::qzVariant(qz::qzVariant::STRINGLIST), FbxStringDT},
  };
  auto* semantic = new qz::qzSemanticMetaData();
  for (const Case& c : cases) semantic->edit()[c.key] = c.value;
  semantic->edit()["a"] = qz::qzVariant(inner);
  // This pointer holds the metadata for the whole test, while the raw pointer is still used to
  // hand the same object to both parts.
  const qz::qzPointer<qz::qzMetadataInterface> shared(semantic);
  const qz::qzPointer<qz::qzInstanceDefId> definition = new qz::qzInstanceDefId();
  const auto first = triangle("First");
  const auto second = triangle("Second");
  for (qz::qzGeometry* part : {first.get(), second.get()}) {
    // Both parts receive one component object and one definition, but each gets an instance object
    // of its own whose serial is the part's name. The object counts below depend on exactly this
    // mix of shared and separate data.
    part->setMetadata(semantic);
    auto* instance = new qz::qzInstanceMetaData(definition.get());
    instance->editInstanceMd()["serial"] = qz::qzVariant(part->GetName());
    part->setMetadata(instance);
  }
  const auto root = makeNode("Root", {first.get(), second.get()});
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());
  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);

  std::map<std::string, int> byName;
  const FbxObjectMetaData* component = nullptr;
  for (int i = 0; i < imported.count(FbxObjectMetaData::ClassId); ++i) {
    const auto* metadata = static_cast<FbxObjectMetaData*>(imported.member(FbxObjectMetaData::ClassId, i));
    // Indexing the map creates missing entries at zero, so a name that was not written shows up
    // below as a count of 0 instead of an error.
    ++byName[metadata->GetName()];
    if (std::strcmp(metadata->GetName(), "com.3davavi:componentmetadata") == 0) component = metadata;
  }
  // One shared component object and one definition object, an instance
  // object per spatial.
  EXPECT_EQ(byName["com.3davavi:componentmetadata"], 1);
  EXPECT_EQ(byName["com.3davavi:instancedefinitionid"], 1);
  // Instance values go to each node and to each node's mesh.
  EXPECT_EQ(byName["com.3davavi:instancemetadata"], 4);
  ASSERT_TRUE(component);
  for (const Case& c : cases) {
    const FbxProperty property = component->FindProperty(c.key);
    ASSERT_TRUE(property.IsValid()) << c.key;
    EXPECT_TRUE(property.GetPropertyDataType().Is(c.type)) << c.key << " " << property.GetPropertyDataType().GetName();
  }
  EXPECT_EQ(component->FindProperty("integer").Get<std::int64_t>(), -5000000000);
  EXPECT_EQ(component->FindProperty("vec3").Get<FbxDouble3>(), FbxDouble3(1, 2, 3));
  const FbxProperty flattened = component->FindProperty("a.b");
  ASSERT_TRUE(flattened.IsValid());
  EXPECT_TRUE(flattened.GetPropertyDataType().Is(FbxLongLongDT));
  EXPECT_EQ(flattened.Get<std::int64_t>(), 7);
  EXPECT_FALSE(component->FindProperty("a").IsValid());
  // Each part's node takes the three objects.
  for (FbxNode* node : children(imported.root()))
    EXPECT_EQ(node->GetSrcObjectCount(FbxCriteria::ObjectType(FbxObjectMetaData::ClassId)), 3) << node->GetName();
}

TEST_F(FbxExport, ColladaFilesCarryMeshesAndMaterials) {
  const auto first = triangle("First", {.normals = true});
  const qz::qzPointer<qz::qzMaterialState> red = new qz::qzMaterialState();
  red->SetName("Red");
  red->setDiffuse(Wm4::ColorRGB(1, 0, 0));
  first->setMaterialState(red.get(), true);
  // Four corners and two triangles sharing the diagonal 0-2. Together with the single triangle of
  // the first mesh this gives the 1 + 2 = 3 faces expected below.
  const auto second = makeMesh("Second", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
  const auto root = makeNode("Root", {first.get(), makeNode("Group", {second.get()}).get()});
  // The arguments match those of the FBX saves except for the file name, so the .dae extension is
  // what selects the COLLADA format.
  const std::string path = saved(root.get(), "out.dae");
  ASSERT_FALSE(path.empty());
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  ASSERT_TRUE(scene) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumMeshes, 2u);
  unsigned faces = 0;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) faces += scene->mMeshes[i]->mNumFaces;
  EXPECT_EQ(faces, 3u);
  // The second mesh has no material of its own and the order of materials is left open, so it is
  // enough that one of them is red. Exact comparison works because 1 and 0 have exact float
  // values.
  bool foundRed = false;
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    aiColor3D colour;
    if (scene->mMaterials[i]->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == aiReturn_SUCCESS && colour.r == 1.0f &&
        colour.g == 0.0f)
      foundRed = true;
  }
  EXPECT_TRUE(foundRed);
  EXPECT_TRUE(findNode(scene->mRootNode, "Group"));
}

TEST_F(FbxExport, GeometriesTheWriterCannotReadAreLeftOut) {
  struct Case {
    const char* name;
    qz::qzPointer<qz::qzGeometry> geometry;
    bool kept;
  };
  // Three vertices allow the indices 0 to 2, so 3 is the first one past the end and -1 lies before
  // the start. Sixteen-bit indices are a valid width and must be kept.
  const std::vector<Case> cases = {
      {"IndexAtVertexCount", makeMesh("IndexAtVertexCount", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}), false},
      {"NegativeIndex", makeMesh("NegativeIndex", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, -1, 2}), false},
      {"TwoPositionFloats", triangle("TwoPositionFloats", {.positionChannels = 2}), false},
      {"ShortIndices", triangle("ShortIndices", {.indexType = qz::qzIndexBuffer::IBT_16}), true},
      {"Good", triangle("Good"), true},
      {"VertexCountPastTheArray",
       [] {
         // The count is raised without the array growing with it.
         auto mesh = triangle("VertexCountPastTheArray");
         // The array still holds the data of one triangle while the count claims 100000 vertices.
         // Trusting the count would read far beyond the allocation, so the geometry has to be
         // rejected before its vertices are copied.
         mesh->getVertexBuffer()->SetVertexQuantity(100000);
         return mesh;
       }(),
       false},
  };
  // The sibling follows every case to show that leaving out one geometry neither fails the save
  // nor affects the next child.
  for (const Case& c : cases) {
    const auto root = makeNode("Root", {c.geometry.get(), triangle("Sibling").get()});
    const std::string path = saved(root.get());
    ASSERT_FALSE(path.empty()) << c.name;
    const Imported imported = importFile(path);
    ASSERT_TRUE(imported.scene) << c.name;
    std::vector<std::string> names;
    for (FbxNode* node : children(imported.root())) names.push_back(node->GetName());
    const std::vector<std::string> expected =
        c.kept ? std::vector<std::string>{c.name, "Sibling"} : std::vector<std::string>{"Sibling"};
    EXPECT_EQ(names, expected) << c.name;
    if (!c.kept) continue;
    const FbxMesh* mesh = imported.root()->GetChild(0)->GetMesh();
    ASSERT_TRUE(mesh) << c.name;
    ASSERT_EQ(mesh->GetPolygonCount(), 1) << c.name;
    // The last corner must refer to vertex 2. This matters for the 16-bit case: read as 32-bit
    // values on a little-endian machine, the neighbours 0 and 1 would merge into 65536.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 2) << c.name;
  }
}

TEST_F(FbxExport, VertexRecordsAreReadAtTheBuffersWidth) {
  // A stored buffer may keep records wider than its channels: here the
  // normals' floats stay in each record while the layout names positions
  // only.
  const auto source = makeMesh("Wide", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2}, {.normals = true});
  qz::qzVertexBuffer* vertices = source->getVertexBuffer().get();
  // Three position floats and three normal floats make 6 * 4 = 24 bytes a record, so three
  // vertices take the 72 bytes used below.
  ASSERT_EQ(vertices->GetVertexSizeByte(), 24);
  // Writing and loading use the same version, so the patched bytes are read back with the layout
  // they were written in.
  const qz::qzStreamVersion version(6, 32);
  qz::qzBaseStream out;
  out.SetVersion(version);
  out.InsertTopLevel(vertices);
  char* bytes = nullptr;
  std::uint64_t size = 0;
  ASSERT_TRUE(out.Save(bytes, size));
  // The length is passed along because the data contains zero bytes. Save hands over an array that
  // the caller must free, which is done once the copy exists.
  std::string record(bytes, size);
  delete[] bytes;
  const std::string data(reinterpret_cast<const char*>(vertices->getDataByte()), 72);
  const std::size_t dataAt = record.find(data);
  ASSERT_NE(dataAt, std::string::npos);
  // The layout follows the data: positions, blend weights, then normals.
  const std::int32_t three = 3, none = 0;
  // The three layout fields take 4 bytes each, which puts the normals at offset 8 after the data.
  // Checking for the old value 3 first stops the test if the stored format ever shifts, before the
  // patch could overwrite some other field.
  ASSERT_EQ(std::memcmp(&record[dataAt + 72 + 8], &three, 4), 0);
  std::memcpy(&record[dataAt + 72 + 8], &none, 4);
  qz::qzBaseStream in;
  in.SetVersion(version);
  ASSERT_TRUE(in.Load(record.data(), record.size()));
  auto* loaded = dynamic_cast<qz::qzVertexBuffer*>(in.GetObjectAt(0));
  ASSERT_TRUE(loaded);
  // The layout now counts 3 * 4 = 12 bytes while the record is still 24 wide. Without this gap the
  // export below would prove nothing about the stride.
  ASSERT_EQ(loaded->GetAttributes().GetChannelQuantityByte(), 12);
  ASSERT_EQ(loaded->GetVertexSizeByte(), 24);
  const qz::qzPointer<qz::qzGeometry> wide = new qz::qzGeometry(loaded, source->getIndexBuffer().get());
  wide->SetName("Wide");

  const auto root = makeNode("Root", {wide.get()});
  const std::string path = saved(root.get());
  ASSERT_FALSE(path.empty());
  const Imported imported = importFile(path);
  ASSERT_TRUE(imported.scene);
  const FbxMesh* mesh = imported.root()->GetChild(0)->GetMesh();
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->GetControlPointsCount(), 3);
  // For k = 1 the expected point is (4, 5, 6). Stepping by the 12 bytes of the layout instead of
  // the 24 of the record would land on the first vertex's normal.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(mesh->GetControlPointAt(k), FbxVector4(3 * k + 1, 3 * k + 2, 3 * k + 3, 1.0)) << k;
}

TEST_F(FbxExport, ADeepChainExportsWithoutRecursion) {
  constexpr int kDepth = 100000;
  // Holds its own reference to each of the 100001 nodes, so they stay alive independently of the
  // parent links that are cut at the end.
  std::vector<qz::qzPointer<qz::qzNode>> chain;
  for (int i = 0; i <= kDepth; ++i) chain.push_back(makeNode("Level"));
  // Links are made from the bottom up: chain[99999] takes chain[100000] first and the front node
  // takes its child last, so no parent has a parent of its own yet when it receives a child.
  for (int i = kDepth; i > 0; --i) chain[std::size_t(i) - 1]->attachChild(chain[std::size_t(i)].get());
  chain.back()->attachChild(triangle("Leaf").get());
  std::string path;
  // On a stack of 1 MiB a walk that recursed over the chain would overflow.
  qztest::runOnSmallStack(std::size_t(1) << 20, [&] { path = saved(chain.front().get()); });
  EXPECT_FALSE(path.empty());
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  // Every link is cut while the vector still holds the nodes. Otherwise releasing the front node
  // could release its child from within its destructor, and so on down 100000 levels, overflowing
  // the stack after the export had passed.
  for (const auto& node : chain) node->setNbChildren(0);
}

TEST_F(FbxExport, AContextRunsOneExportAfterAnother) {
  // The second run of one context meets the same buffers, materials and
  // images as the first: nothing of the first run's scene may serve it.
  const auto part = triangle("Part", {.textureCoordinates = true});
  part->setTextureState(makeTextures({makeImage("tex").get()}).get(), true);
  const auto root = makeNode("Root", {part.get()});
  // Constructed once, outside the loop, and called directly instead of through saved(), so that
  // both saves go through the same context object.
  qz::qzFbxExportContext context(mDriver);
  for (const char* name : {"first.fbx", "second.fbx"}) {
    ASSERT_TRUE(context.saveScene(root.get(), nullptr, mDir.file(name), nullptr)) << name;
    const Imported imported = importFile(mDir.file(name));
    ASSERT_TRUE(imported.scene) << name;
    // A count of exactly one in each file shows that the second scene got a mesh and a texture of
    // its own, neither missing nor doubled.
    EXPECT_EQ(imported.count(FbxMesh::ClassId), 1) << name;
    EXPECT_EQ(imported.count(FbxFileTexture::ClassId), 1) << name;
  }
  EXPECT_EQ(filesIn(mDir.path()), (std::vector<std::string>{"first.fbx", "second.fbx"}));
}
