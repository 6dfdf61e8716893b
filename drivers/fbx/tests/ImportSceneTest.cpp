// Scene import: axes and units, hidden nodes, node kinds that are left out,
// failures of the read and of the conversion, a very deep tree, the round
// trip through the export, sample files of another exporter, and truncated
// files.

#include "ImportTestSupport.h"

#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <new>

using namespace fbximport;

namespace {

constexpr std::int32_t kWorldUnitsMetadata = 2;
constexpr std::int32_t kSemanticMetadata = 3;
constexpr std::int32_t kInstanceMetadata = 4;

/// A node attribute of a kind the import leaves out (a camera), made by
/// a class registered with the test's manager.
class TestCamera : public FbxNodeAttribute {
public:
  // Set by the test that registers the class, and needed before a camera is made, since GetClassId
  // answers with it.
  static FbxClassId sClassId;
  FbxClassId GetClassId() const override { return sClassId; }
  EType GetAttributeType() const override { return eCamera; }
  // The manager calls this when asked for an object of the registered class. The memory comes from
  // FbxMalloc and the object is built in place, because the SDK and not the test disposes of it.
  // Construct has to follow the constructor, and the flag marks the object as ready only after
  // both.
  static FbxObject* create(FbxManager& manager, const char* name, const FbxObject* from) {
    auto* camera = new (FbxMalloc(sizeof(TestCamera))) TestCamera(manager, name);
    camera->Construct(from);
    camera->SetObjectFlags(eInitialized, true);
    return camera;
  }

private:
  using FbxNodeAttribute::FbxNodeAttribute;
};

FbxClassId TestCamera::sClassId;

// Matrix times column vector, with the rotation only; translation and scale stay out. A unit
// vector picks out a column: (0, 0, 1) gives m(0, 2), m(1, 2), m(2, 2).
Wm4::Vector3<float> rotated(const qz::qzSpatial& spatial, const Wm4::Vector3<float>& v) {
  const auto& m = spatial.getLocalTransform().GetRotate();
  return Wm4::Vector3<float>(m(0, 0) * v[0] + m(0, 1) * v[1] + m(0, 2) * v[2],
                             m(1, 0) * v[0] + m(1, 1) * v[1] + m(1, 2) * v[2],
                             m(2, 0) * v[0] + m(2, 1) * v[1] + m(2, 2) * v[2]);
}

void expectNear(const Wm4::Vector3<float>& actual, const Wm4::Vector3<float>& expected, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// Gives -1 when the root has no such metadata, which no real unit length equals, so the comparison
// fails instead of a null being read. The cast has no class check and relies on the key alone.
double worldUnits(const qz::qzSpatial& root) {
  qz::qzMetadataInterface* metadata = root.getMetadata(kWorldUnitsMetadata).get();
  return metadata ? static_cast<qz::qzWorldUnitsMetaData*>(metadata)->getValue() : -1.0;
}

// Each test gets a fixture of its own. Tests build mScene with the SDK, then either write it and
// load the file, or convert it in memory without a file.
class FbxImport : public ::testing::Test {
protected:
  FbxImport() : mManager(newManager()) { mScene = FbxScene::Create(mManager.get(), "scene"); }

  // Writes whatever mScene points to at the time, under the same name unless told otherwise, so a
  // loop can change the scene and load again. A failed write is recorded, but the path is still
  // returned and the test goes on.
  std::string write(const std::string& name = "scene.fbx") {
    const std::string path = mDir.file(name);
    EXPECT_TRUE(writeScene(*mManager, *mScene, path)) << path;
    return path;
  }

  /// Converts the SDK scene in memory as a load would after reading it.
  bool convertInMemory(qz::qzPointer<qz::qzSpatial>& result, std::string& error) {
    // The qualified name is needed: inside the class the plain name finds this member, which hides
    // the free function.
    return fbximport::convertInMemory(mDriver, *mScene, result, error);
  }

  std::vector<qz::qzErrorMessage> messages() { return messagesOf(mDriver); }

  // Declared first and so destroyed last, after the driver and the manager that may have used
  // files in it.
  qztest::ScopedTempDir mDir;
  std::unique_ptr<FbxManager, ManagerDeleter> mManager;
  // Created by mManager, which also disposes of it, hence a plain pointer.
  FbxScene* mScene = nullptr;
  qz::qzFBXMeshDriver mDriver;
};

} // namespace

// N is added without a rotation, so what its loaded transform holds is the change of axes. Two
// directions are enough to fix it, as the third follows. In the first case Z goes to Y and Y to Z,
// so X must go to -X; in the second Y goes to Z and Z to -Y, a quarter turn about X.
TEST_F(FbxImport, AxesAreBroughtToTheSystemTheTableNames) {
  const auto Z = static_cast<FbxAxisSystem::EUpVector>(FbxAxisSystem::eZAxis);
  const auto Y = static_cast<FbxAxisSystem::EUpVector>(FbxAxisSystem::eYAxis);
  struct Case {
    const char* name;
    FbxAxisSystem system;
    // Unit vectors in the axes of the written file, each followed by where the loaded rotation
    // must take it.
    Wm4::Vector3<float> up, upAfter, front, frontAfter;
  } cases[] = {
      {"Z up becomes Y up, odd parity", FbxAxisSystem(Z, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded),
       {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}},
      {"Y up, +odd becomes Z up, -odd", FbxAxisSystem(Y, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded),
       {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, -1, 0}},
      {"Y up, even stays", FbxAxisSystem(Y, FbxAxisSystem::eParityEven, FbxAxisSystem::eRightHanded), {0, 1, 0},
       {0, 1, 0}, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new scene for each case keeps the settings and the node N of the case before out of the
    // file. The earlier scenes stay with the manager until the test ends.
    mScene = FbxScene::Create(mManager.get(), c.name);
    mScene->GetGlobalSettings().SetAxisSystem(c.system);
    addNode(*mScene, *mScene->GetRootNode(), "N");
    const Loaded loaded = load(mDriver, write());
    ASSERT_TRUE(loaded.ok) << c.name;
    qz::qzSpatial* node = find(loaded.root.get(), "N");
    ASSERT_NE(node, nullptr) << c.name;
    expectNear(rotated(*node, c.up), c.upAfter, std::string(c.name) + ", up");
    expectNear(rotated(*node, c.front), c.frontAfter, std::string(c.name) + ", front");
  }
}

TEST_F(FbxImport, TheRootCarriesTheLengthOfOneUnitInMetres) {
  const struct {
    FbxSystemUnit unit;
    double metres;
  } cases[] = {{FbxSystemUnit::mm, 0.001}, {FbxSystemUnit::Inch, 0.0254}, {FbxSystemUnit::m, 1.0}};
  // The scene is reused, so each pass adds one more N. That does no harm, because only the
  // metadata of the root is read.
  for (const auto& c : cases) {
    mScene->GetGlobalSettings().SetSystemUnit(c.unit);
    addNode(*mScene, *mScene->GetRootNode(), "N");
    const Loaded loaded = load(mDriver, write());
    ASSERT_TRUE(loaded.ok);
    // The tolerance asks for double precision: 0.001 held as a float is off by about 4.7e-11 and
    // would fail.
    EXPECT_NEAR(worldUnits(*loaded.root), c.metres, 1e-12) << c.metres;
  }
}

// One file is loaded twice. Without the option, Hidden and Faint are missing, and Below is missing
// too although nothing hides it itself. With the option all are there, and the hidden ones are
// marked by their culling mode.
TEST_F(FbxImport, HiddenNodesGoWithTheirSubtreeUnlessHiddenObjectsAreLoaded) {
  FbxNode* root = mScene->GetRootNode();
  FbxNode* hidden = addNode(*mScene, *root, "Hidden");
  hidden->Show.Set(false);
  addNode(*mScene, *hidden, "Below");
  // Show stays on here; the low visibility alone makes the node count as hidden.
  addNode(*mScene, *root, "Faint")->Visibility.Set(0.05);
  addNode(*mScene, *root, "Seen");
  const std::string path = write();

  Loaded loaded = load(mDriver, path);
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(find(loaded.root.get(), "Hidden"), nullptr);
  EXPECT_EQ(find(loaded.root.get(), "Below"), nullptr);
  EXPECT_EQ(find(loaded.root.get(), "Faint"), nullptr);
  ASSERT_NE(find(loaded.root.get(), "Seen"), nullptr);
  EXPECT_EQ(find(loaded.root.get(), "Seen")->getCullingMode(), qz::qzSpatial::CULL_DYNAMIC);

  qz::qzVariant::qzVariantMapImpl options;
  // Lets hidden nodes through, but they come in as CULL_ALWAYS, so they are part of the scene
  // without being drawn.
  options["loadhiddenobjects"] = qz::qzVariant(true);
  loaded = load(mDriver, path, options);
  ASSERT_TRUE(loaded.ok);
  for (const char* name : {"Hidden", "Faint"}) {
    ASSERT_NE(find(loaded.root.get(), name), nullptr) << name;
    EXPECT_EQ(find(loaded.root.get(), name)->getCullingMode(), qz::qzSpatial::CULL_ALWAYS) << name;
  }
  // The mark is not handed down: Below keeps the normal mode, and only its parent carries
  // CULL_ALWAYS.
  ASSERT_NE(find(loaded.root.get(), "Below"), nullptr);
  EXPECT_EQ(find(loaded.root.get(), "Below")->getCullingMode(), qz::qzSpatial::CULL_DYNAMIC);
}

TEST_F(FbxImport, NodesOfOtherKindsAreLeftOutWithTheirChildrenAndNamed) {
  // Registration comes first, because the id it returns is what the manager looks up when it
  // creates the camera below.
  TestCamera::sClassId = mManager->Internal_RegisterFbxClass("TestCamera", FbxNodeAttribute::ClassId, &TestCamera::create);
  ASSERT_TRUE(TestCamera::sClassId.IsValid());
  FbxNode* root = mScene->GetRootNode();
  FbxNode* camera = FbxNode::Create(mScene, "Cam");
  // The manager returns a plain FbxObject. The cast holds because the id belongs to TestCamera,
  // which derives from FbxNodeAttribute.
  camera->SetNodeAttribute(
      static_cast<FbxNodeAttribute*>(mManager->CreateNewObjectFromClassId(TestCamera::sClassId, "Cam", mScene)));
  root->AddChild(camera);
  addNode(*mScene, *camera, "UnderCam");
  addNode(*mScene, *root, "Kept");
  qz::qzPointer<qz::qzSpatial> result;
  std::string error;
  ASSERT_TRUE(convertInMemory(result, error));
  EXPECT_EQ(find(result.get(), "Cam"), nullptr);
  EXPECT_EQ(find(result.get(), "UnderCam"), nullptr);
  EXPECT_NE(find(result.get(), "Kept"), nullptr);
  const auto list = messages();
  // Two nodes are dropped but one message is recorded: UnderCam goes with its parent and gets none
  // of its own.
  ASSERT_EQ(list.size(), 1u);
  // Leaving out a node is reported with code 3 and the conversion still succeeds, whereas a failed
  // read has code -1.
  EXPECT_EQ(list[0].mCode, 3);
  EXPECT_EQ(list[0].mLine, -1);
  EXPECT_EQ(list[0].mMessage, "Camera attribute");
}

TEST_F(FbxImport, ARootThatDoesNotConvertFailsTheParse) {
  // Below the root this flag only drops a subtree. On the root it leaves nothing to return, so the
  // whole conversion fails and the result stays null.
  mScene->GetRootNode()->Show.Set(false);
  qz::qzPointer<qz::qzSpatial> result;
  std::string error;
  EXPECT_FALSE(convertInMemory(result, error));
  EXPECT_EQ(error, "Fail to parse Fbx scene");
  EXPECT_FALSE(result);
}

TEST_F(FbxImport, AFailedReadGivesTheSdkCodeAndText) {
  const std::string path = mDir.file("broken.fbx");
  {
    std::ofstream file(path, std::ios::binary);
    const char magic[] = "Kaydara FBX Binary  ";
    // sizeof counts the closing zero, so 21 bytes are written: the 20 characters and the zero,
    // which is part of the signature of a binary FBX file. The file is thus taken for FBX and
    // fails on what follows. The stream closes with the block, before the load.
    file.write(magic, sizeof magic);
    file << "\x1a" << std::string(40, '\x7f');
  }
  const Loaded loaded = load(mDriver, path);
  EXPECT_FALSE(loaded.ok);
  ASSERT_EQ(loaded.messages.size(), 1u);
  EXPECT_EQ(loaded.messages[0].mCode, -1);
  const std::string& text = loaded.messages[0].mMessage;
  EXPECT_EQ(text.rfind("Fbx import error (", 0), 0u) << text;
  EXPECT_NE(text.find(") "), std::string::npos) << "the SDK's text follows: " << text;
}

// A conversion that called itself for each level would need 100000 nested calls and could run out
// of stack. Releasing the converted tree at the end of the test has to cope with the same depth.
TEST_F(FbxImport, AHundredThousandLevelsDeepTreeConverts) {
  constexpr int kDepth = 100000;
  FbxNode* parent = mScene->GetRootNode();
  for (int i = 0; i < kDepth; ++i) parent = addNode(*mScene, *parent, "n");
  qz::qzPointer<qz::qzSpatial> result;
  std::string error;
  ASSERT_TRUE(convertInMemory(result, error)) << error;
  int depth = 0;
  // Counts the nodes that have exactly one child: the root and all levels but the last, which is 1
  // + 99999 = 100000. A lost level, or one with a second child, ends the walk early and gives a
  // smaller number.
  for (qz::qzNode* node = asNode(result.get()); node && node->getNbChildren() == 1; node = asNode(node->getChild(0)))
    ++depth;
  EXPECT_EQ(depth, kDepth);
}

TEST_F(FbxImport, AMeshOfFiveThousandOneFaceGroupsLoadsAGeometryPerMaterial) {
  // Wide rather than big: every slot of the node is a material of its own.
  constexpr int kGroups = 5000;
  std::vector<double> xyz;
  std::vector<std::vector<int>> polygons;
  for (int i = 0; i < kGroups; ++i) {
    // Triangle i starts at x = i and shares no vertex with its neighbours: for i = 2 it uses
    // vertices 6, 7 and 8, and vertex 6 is at (2, 0, 0). The first position therefore tells which
    // polygon a loaded geometry came from.
    xyz.insert(xyz.end(), {double(i), 0, 0, double(i) + 1, 0, 0, double(i), 1, 0});
    polygons.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  FbxMesh* mesh = addMesh(*mScene, xyz, polygons);
  FbxLayerElementMaterial* slots = mesh->CreateElementMaterial();
  // One index for each polygon, which selects a material of the node by its slot.
  slots->SetMappingMode(FbxLayerElement::eByPolygon);
  slots->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  FbxNode* node = addMeshNode(*mScene, *mScene->GetRootNode(), "Wide", mesh);
  for (int i = 0; i < kGroups; ++i) {
    slots->GetIndexArray().Add(i);
    // Polygon i was just given index i, so the material has to land in slot i; any other slot
    // would pair polygons with the wrong materials.
    ASSERT_EQ(node->AddMaterial(FbxSurfacePhong::Create(mScene, ("m" + std::to_string(i)).c_str())), i);
  }
  const Loaded loaded = load(mDriver, write());
  ASSERT_TRUE(loaded.ok);
  const std::vector<qz::qzGeometry*> found = geometries(find(loaded.root.get(), "Wide"));
  ASSERT_EQ(int(found.size()), kGroups);
  // The first two and the last are enough to show that the geometries come in slot order, each
  // with its own material and triangle.
  for (int i : {0, 1, kGroups - 1}) {
    ASSERT_NE(found[std::size_t(i)]->getMaterialState(), nullptr);
    EXPECT_EQ(found[std::size_t(i)]->getMaterialState()->GetName(), "m" + std::to_string(i));
    EXPECT_EQ(found[std::size_t(i)]->getVertexBuffer()->Position3(0)[0], float(i));
  }
}

// A cancelled load is not ok and leaves no message, while a failed read leaves one with code -1.
// That is how a caller tells the two apart.
TEST_F(FbxImport, ACancelDuringTheReadRecordsNothing) {
  addMeshNode(*mScene, *addNode(*mScene, *mScene->GetRootNode(), "N"), "Mesh",
              addMesh(*mScene, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}));
  const std::string path = write();
  RecordingNotifier cancelling(2);
  const Loaded loaded = load(mDriver, path, {}, &cancelling);
  EXPECT_FALSE(loaded.ok);
  EXPECT_TRUE(loaded.messages.empty());

  // Without a cancel: 1 for opening, 100 for reading, and m / (m + 1) of
  // 100 for m meshes.
  RecordingNotifier counting;
  ASSERT_TRUE(load(mDriver, path, {}, &counting).ok);
  double sum = 0;
  for (double increment : counting.increments) sum += increment;
  // The file has one mesh, so the sum is 1 + 100 + 100 * 1 / 2 = 151. The tolerance leaves room
  // for rounding in the increments.
  EXPECT_NEAR(sum, 151.0, 1e-3);
}

// The same driver also takes Collada and 3DS files. Their exact content is not compared: each must
// give some geometry, and its indices must stay within its vertices.
TEST(FbxImportSamples, FilesOfAnotherExporterLoad) {
  qz::qzFBXMeshDriver driver;
  for (const char* file : {"FBX/box.fbx", "FBX/phong_cube.fbx", "FBX/cubes_with_names.fbx", "Collada/duck.dae",
                           "Collada/cube_with_2UVs.DAE", "3DS/cubes_with_alpha.3DS", "3DS/RotatingCube.3DS"}) {
    const Loaded loaded = load(driver, std::string(QZ_ASSIMP_MODELS) + "/" + file);
    ASSERT_TRUE(loaded.ok) << file << ": " << (loaded.messages.empty() ? "" : loaded.messages.back().mMessage);
    EXPECT_FALSE(geometries(loaded.root.get()).empty()) << file;
    for (qz::qzGeometry* geometry : geometries(loaded.root.get())) {
      const int vertices = geometry->getVertexBuffer()->GetVertexQuantity();
      // Indices count from 0, so one equal to the vertex count already points past the end.
      for (int index : indicesOf(*geometry)) ASSERT_LT(index, vertices) << file;
    }
  }
}

TEST(FbxImportSamples, AFileThatCrashesTheReaderFailsAndTheProcessGoesOn) {
  // One byte of the embedded texture's base64 of another exporter's file
  // changed: assimp frees a block twice inside ReadFile (and then faults, or
  // a sanitizer stops it). It reads in a child process, so the load fails
  // and says why, and this one goes on.
  qztest::ScopedTempDir dir;
  std::ifstream in(std::string(QZ_ASSIMP_MODELS) + "/FBX/embedded_ascii/box.FBX", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Makes sure the offset exists before it is read and written below.
  ASSERT_GT(bytes.size(), 593052u);
  // Pins the sample to the one the offset was chosen for. In a file with other content the change
  // could hit a harmless place and the test would prove nothing.
  ASSERT_EQ(bytes[593052], '9');
  // 0xA8 lies outside ASCII and so outside the base64 alphabet. The cast is needed because char
  // may be signed.
  bytes[593052] = char(0xA8);
  const std::string path = dir.file("damaged.fbx");
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  qz::qzFBXMeshDriver driver;
  const Loaded damaged = load(driver, path);
  EXPECT_FALSE(damaged.ok);
  ASSERT_EQ(damaged.messages.size(), 1u);
  const std::string& text = damaged.messages[0].mMessage;
  EXPECT_EQ(text.rfind("Fbx import error (", 0), 0u) << text;
  const std::string reader = "the reader of " + path;
  // Either end is accepted: a fault ends the child by a signal, while a sanitizer that stops it
  // makes it exit with a code. The text must also name the file that was being read.
  EXPECT_TRUE(text.find(reader + " crashed (signal ") != std::string::npos ||
              text.find(reader + " ended with exit code ") != std::string::npos)
      << text;
  // The untouched file loads with the same driver, which shows that the changed byte caused the
  // failure and that the driver still works after it.
  EXPECT_TRUE(load(driver, std::string(QZ_ASSIMP_MODELS) + "/FBX/embedded_ascii/box.FBX").ok);
}
