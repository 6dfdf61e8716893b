// Importer and exporter: formats, versions, failures that must be
// reported, cancellation, COLLADA round trips, unloaded content and
// embedded media.

#include "FbxTestSupport.h"
#include "MemoryContent.h"
#include "QzFullDisk.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace fbxtest;

namespace {

// Builds the scene that most tests here write: one node "Cube" under the root with a mesh of six
// quads and two materials. The order of the AddMaterial calls matters, because makeCube gives the
// first three quads slot 0 and the others slot 1: Red covers quads 0 to 2 and Grey quads 3 to 5.
FbxScene* cubeScene(FbxManager* manager) {
  FbxScene* scene = FbxScene::Create(manager, "scene");
  FbxNode* node = FbxNode::Create(scene, "Cube");
  scene->GetRootNode()->AddChild(node);
  node->SetNodeAttribute(makeCube(scene, "CubeMesh"));
  FbxSurfacePhong* red = FbxSurfacePhong::Create(scene, "Red");
  red->Diffuse.Set(FbxDouble3(1, 0, 0));
  node->AddMaterial(red);
  node->AddMaterial(FbxSurfaceLambert::Create(scene, "Grey"));
  return scene;
}

// The polygons of all the scene's meshes.
int polygonCount(FbxScene& scene) {
  int polygons = 0;
  // The nodes still to visit are kept in a vector instead of recursing, so the depth of a tree
  // costs heap and not call stack. A mesh shared by two nodes counts once for each of them.
  std::vector<FbxNode*> pending{scene.GetRootNode()};
  while (!pending.empty()) {
    FbxNode* node = pending.back();
    pending.pop_back();
    if (node->GetMesh()) polygons += node->GetMesh()->GetPolygonCount();
    for (int i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
  }
  return polygons;
}

// The outcome of one export. The status is held by value, so a test can read it without keeping
// hold of the exporter.
struct Export {
  bool ok;
  FbxStatus status;
};

// Exports with a new exporter on each call, so no status or setting is carried from one export to
// the next. The format argument -1 leaves the choice to the extension of the path.
Export exportScene(FbxManager* manager, FbxScene* scene, const std::string& path, const char* version = "FBX201400",
                   FbxIOSettings* settings = nullptr) {
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  // The chain stops at the first step that fails, so the status returned is the one that step
  // left.
  const bool ok = exporter->Initialize(path.c_str(), -1, settings) && exporter->SetFileExportVersion(version) &&
                  exporter->Export(scene);
  return {ok, exporter->GetStatus()};
}

/// An ASCII FBX 7.4 file of null models, each given as (id, parent id);
/// parent 0 is the scene's root.
std::string asciiModels(const std::vector<std::pair<int, int>>& models) {
  std::string objects, connections;
  for (const auto& [id, parent] : models) {
    // The pair (2, 1) gives a model with id 2 named "m2" and the connection "OO",2,1, child before
    // parent. An id listed twice gives two Model blocks with the same id and one connection from
    // each pair, which is how the tests give a model two parents.
    objects += "\tModel: " + std::to_string(id) + ", \"Model::m" + std::to_string(id) + "\", \"Null\" {\n\t}\n";
    connections += "\tC: \"OO\"," + std::to_string(id) + "," + std::to_string(parent) + "\n";
  }
  return "FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n" + objects + "}\nConnections:  {\n" +
         connections + "}\n";
}

} // namespace

// Each refusal is checked by its message as well as by its result, so an export that fails for
// another reason does not pass.
TEST(FbxIo, RefusesFormatsAndVersionsItDoesNotHandle) {
  TempFolder folder;
  ManagerPtr manager = makeManager();
  FbxScene* scene = cubeScene(manager.get());
  struct Case {
    std::string path;
    const char* version;
    const char* message;
  };
  // One condition is wrong in each case: the extension, the folder, or the version. The 3DS path
  // is refused here although the importer reads that format.
  const Case cases[] = {
      {folder.file("a.obj"), "FBX201400", "only FBX (.fbx) and COLLADA (.dae) files are written"},
      {folder.file("a.3ds"), "FBX201400", "only FBX (.fbx) and COLLADA (.dae) files are written"},
      {folder.file("missing/a.fbx"), "FBX201400", "does not exist"},
      {folder.file("a.fbx"), "FBX201300", "FBX201400 (FBX 7.4) is"},
  };
  for (const Case& c : cases) {
    const Export result = exportScene(manager.get(), scene, c.path, c.version);
    EXPECT_FALSE(result.ok) << c.path;
    ASSERT_NE(result.status.GetErrorString(), nullptr) << c.path;
    EXPECT_NE(std::string(result.status.GetErrorString()).find(c.message), std::string::npos)
        << result.status.GetErrorString();
  }
  FbxExporter* ascii = FbxExporter::Create(manager.get(), "");
  // The path has a valid extension, so the refusal comes from the ASCII format that is asked for
  // explicitly.
  EXPECT_FALSE(ascii->Initialize(folder.file("a.fbx").c_str(), FbxIOBase::eFbxAscii));

  // The content is a well-formed OBJ triangle, so the file is turned down for its format and not
  // for being damaged.
  writeFile(folder.file("cube.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  FbxImporter* importer = FbxImporter::Create(manager.get(), "");
  EXPECT_FALSE(importer->Initialize(folder.file("cube.obj").c_str()));
  EXPECT_EQ(importer->GetStatus().GetCode(), FbxStatus::eInvalidFile);
  EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find("is no FBX, COLLADA or 3DS file"),
            std::string::npos);
  EXPECT_FALSE(importer->Initialize(folder.file("none.fbx").c_str()));
  EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find("cannot open"), std::string::npos);
  // Both calls to Initialize on this importer have failed, so Import has no file to work on and
  // must say so by returning false.
  EXPECT_FALSE(importer->Import(FbxScene::Create(manager.get(), "s"))) << "not initialised";
}

// Checks that an error which shows up only when bytes reach the device is not lost: Export must
// return false and pass on the system's text for a full disk.
TEST(FbxIo, AFailedFinalWriteFailsTheExport) {
  ManagerPtr manager = makeManager();
  FbxScene* scene = cubeScene(manager.get());
  qztest::FullDevice full;
  ASSERT_FALSE(full.path().empty());
  // The device has no extension: choose each format explicitly.
  for (int format : {FbxIOBase::eFbxBinary, FbxIOBase::eCollada}) {
    FbxExporter* exporter = FbxExporter::Create(manager.get(), "");
    // Initialize has to succeed, so that the failure tested below is the one of Export itself.
    ASSERT_TRUE(exporter->Initialize(full.path().c_str(), format)) << exporter->GetStatus().GetErrorString();
    EXPECT_FALSE(exporter->Export(scene)) << format;
    ASSERT_NE(exporter->GetStatus().GetErrorString(), nullptr);
    EXPECT_NE(std::string(exporter->GetStatus().GetErrorString()).find("No space left"), std::string::npos)
        << exporter->GetStatus().GetErrorString();
  }
  EXPECT_TRUE(full.isIntact());
}

// Cancels two exports and an import from their progress callback. This also requires at least two
// progress reports from each, since with fewer the callback would never return false and the
// operation would succeed.
TEST(FbxIo, ProgressCallbacksCanCancel) {
  TempFolder folder;
  ManagerPtr manager = makeManager();
  FbxScene* scene = cubeScene(manager.get());
  // This complete file is the input of the import at the end of the test.
  ASSERT_TRUE(exportScene(manager.get(), scene, folder.file("cube.fbx")).ok);
  struct Calls {
    int count = 0;
    float last = -1;
    bool monotonic = true;
  };
  // The lambda captures nothing, so it can serve as a plain function pointer, and its state comes
  // in through args. With count starting at 0, the first call returns 1 < 2, which goes on, and
  // the second 2 < 2, which cancels. Since last starts at -1, a first report of 0 percent still
  // counts as rising.
  const auto stopAtSecond = [](void* args, float percentage, const char*) {
    auto* calls = static_cast<Calls*>(args);
    calls->monotonic = calls->monotonic && percentage >= calls->last;
    calls->last = percentage;
    return ++calls->count < 2;
  };
  for (const char* name : {"cube.fbx", "cube.dae"}) {
    Calls calls;
    FbxExporter* exporter = FbxExporter::Create(manager.get(), "");
    exporter->SetProgressCallback(stopAtSecond, &calls);
    // The prefix keeps the cancelled output apart from cube.fbx, which a cancelled export could
    // leave partly written and which the import below still needs.
    ASSERT_TRUE(exporter->Initialize(folder.file(std::string("stopped_") + name).c_str()));
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_EQ(exporter->GetStatus().GetCode(), FbxStatus::eCancelled) << name;
  }
  Calls calls;
  FbxImporter* importer = FbxImporter::Create(manager.get(), "");
  importer->SetProgressCallback(stopAtSecond, &calls);
  ASSERT_TRUE(importer->Initialize(folder.file("cube.fbx").c_str()));
  EXPECT_FALSE(importer->Import(FbxScene::Create(manager.get(), "s")));
  EXPECT_EQ(importer->GetStatus().GetCode(), FbxStatus::eCancelled);
  EXPECT_TRUE(calls.monotonic);
}

// Writes a scene in millimetres with Z up, then lets assimp read the file directly instead of this
// library's importer, so that a mistake made alike in writing and reading cannot cancel itself
// out.
TEST(FbxIo, ColladaExportIsReadByAssimpWithItsUnitAndAxes) {
  TempFolder folder;
  ManagerPtr manager = makeManager();
  FbxScene* scene = cubeScene(manager.get());
  scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::mm);
  scene->GetGlobalSettings().SetAxisSystem(FbxAxisSystem(FbxAxisSystem::eZAxis,
                                                         static_cast<FbxAxisSystem::EFrontVector>(-2),
                                                         FbxAxisSystem::eRightHanded));
  scene->GetRootNode()->GetChild(0)->LclTranslation.Set(FbxDouble3(0, 0, 1000)); // 1000 mm up
  const std::string path = folder.file("cube.dae");
  const Export result = exportScene(manager.get(), scene, path);
  ASSERT_TRUE(result.ok) << result.status.GetErrorString();

  Assimp::Importer importer;
  const aiScene* read = importer.ReadFile(path, 0);
  ASSERT_NE(read, nullptr) << importer.GetErrorString();
  std::vector<const aiNode*> pending{read->mRootNode};
  const aiNode* cube = nullptr;
  // The cube is looked up by name because the file may hold further nodes above it; the search
  // ends as soon as it is found.
  while (!pending.empty() && !cube) {
    const aiNode* node = pending.back();
    pending.pop_back();
    if (std::string(node->mName.C_Str()) == "Cube") cube = node;
    for (unsigned i = 0; i < node->mNumChildren; ++i) pending.push_back(node->mChildren[i]);
  }
  ASSERT_NE(cube, nullptr);
  // An assimp mesh has a single material, so the cube with its two slots comes back as two meshes,
  // whose faces must add up to the original six.
  ASSERT_EQ(cube->mNumMeshes, 2u);
  unsigned faces = 0;
  for (unsigned i = 0; i < cube->mNumMeshes; ++i) faces += read->mMeshes[cube->mMeshes[i]]->mNumFaces;
  EXPECT_EQ(faces, 6u);
  aiString name;
  // The first mesh must carry the material of slot 0, which shows that the order of the slots
  // survived the export.
  read->mMaterials[read->mMeshes[cube->mMeshes[0]]->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
  EXPECT_STREQ(name.C_Str(), "Red");
  // The node's origin is one metre up (Y in assimp's frame).
  aiMatrix4x4 global = cube->mTransformation;
  // Each parent's matrix is multiplied from the left, up to the root, so the unit and axis
  // conversion is included wherever in the chain it sits. The fields a4, b4 and c4 are the x, y
  // and z of the translation: 1000 mm along Z becomes 1 along Y and 0 on the other two axes.
  for (const aiNode* parent = cube->mParent; parent; parent = parent->mParent) global = parent->mTransformation * global;
  EXPECT_NEAR(global.b4, 1.0, 1e-5);
  EXPECT_NEAR(global.a4, 0.0, 1e-5);
  EXPECT_NEAR(global.c4, 0.0, 1e-5);
}

// An unloaded mesh has to be brought back for writing and released again afterwards, in both
// formats.
TEST(FbxIo, UnloadedContentIsWrittenThroughThePeripheral) {
  TempFolder folder;
  ManagerPtr manager = makeManager();
  FbxScene* scene = cubeScene(manager.get());
  MemoryPeripheral peripheral;
  // The scene keeps a pointer to this local object, which is destroyed before the manager because
  // it was declared after it. The pointer is therefore cleared at the end of the test.
  scene->SetPeripheral(&peripheral);
  FbxMesh* mesh = scene->GetRootNode()->GetChild(0)->GetMesh();
  ASSERT_TRUE(mesh->ContentUnload());
  for (const char* name : {"cube.fbx", "cube.dae"}) {
    const Export result = exportScene(manager.get(), scene, folder.file(name));
    ASSERT_TRUE(result.ok) << result.status.GetErrorString();
    // The second pass depends on this too: it starts from an unloaded mesh again, so the content
    // must be restorable more than once.
    EXPECT_FALSE(mesh->ContentIsLoaded()) << "unloaded again after writing";
    Assimp::Importer importer;
    const aiScene* read = importer.ReadFile(folder.file(name), 0);
    ASSERT_NE(read, nullptr) << importer.GetErrorString();
    unsigned faces = 0;
    for (unsigned i = 0; i < read->mNumMeshes; ++i) faces += read->mMeshes[i]->mNumFaces;
    EXPECT_EQ(faces, 6u) << name;
  }
  // With the stored content gone, the mesh cannot be loaded, and the export must fail rather than
  // write a cube without polygons.
  peripheral.Reset();
  EXPECT_FALSE(exportScene(manager.get(), scene, folder.file("lost.fbx")).ok) << "content that cannot come back";
  // Detaches the peripheral while it still exists, since the scene lives on until the manager is
  // destroyed.
  scene->SetPeripheral(nullptr);
}

// Exports a texture with its image inside the file, imports it twice into the same folder, and
// checks where the image lands, under which name and with which bytes.
TEST(FbxIo, EmbeddedMediaAreExtractedUnderSafeNames) {
  TempFolder folder;
  ManagerPtr manager = makeManager();
  FbxScene* scene = cubeScene(manager.get());
  // A texture file name that tries to leave the extraction folder.
  const std::string image = folder.file("..evil name.png");
  // The bytes are no real image; they are compared as they stand after the round trip.
  writeFile(image, "image bytes");
  FbxFileTexture* texture = FbxFileTexture::Create(scene, "t");
  texture->SetFileName(image.c_str());
  // The texture hangs on the diffuse property of the material in slot 0, and the import below
  // looks for it at the same place.
  FbxCast<FbxSurfaceLambert>(scene->GetRootNode()->GetChild(0)->GetMaterial(0))->Diffuse.ConnectSrcObject(texture);
  FbxIOSettings* settings = FbxIOSettings::Create(manager.get(), "IOSRoot");
  // Embedding is an option that must be asked for; the import can extract the image only because
  // its bytes travel in the file.
  settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
  const std::string path = folder.file("media.fbx");
  ASSERT_TRUE(exportScene(manager.get(), scene, path, "FBX201400", settings).ok);

  const std::string media = folder.file("media");
  std::filesystem::create_directory(media);
  // The second run finds the first run's image already in the folder and must choose another name
  // for its own.
  for (int run = 0; run < 2; ++run) {
    FbxImporter* importer = FbxImporter::Create(manager.get(), "");
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    importer->SetEmbeddingExtractionFolder(media.c_str());
    FbxScene* back = FbxScene::Create(manager.get(), "back");
    ASSERT_TRUE(importer->Import(back)) << importer->GetStatus().GetErrorString();
    const auto* material = FbxCast<FbxSurfaceLambert>(back->GetRootNode()->GetChild(0)->GetMaterial(0));
    ASSERT_NE(material, nullptr);
    const auto* extracted =
        FbxCast<FbxFileTexture>(material->Diffuse.GetSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId)));
    ASSERT_NE(extracted, nullptr);
    const std::filesystem::path written(extracted->GetFileName());
    // The direct parent must be the extraction folder itself, so neither a path outside it nor a
    // subfolder would pass.
    EXPECT_EQ(written.parent_path(), std::filesystem::path(media));
    EXPECT_EQ(readFile(written.string()), "image bytes");
  }
  // The second import did not overwrite the first one's file.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(media)) {
    // The original name starts with two dots; the extracted one must start with an underscore
    // instead.
    EXPECT_EQ(entry.path().filename().string().front(), '_') << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 2);
}

// Sends a tree that is both deep and wide through export and import, then compares the node
// counts.
TEST(FbxIo, DeepAndWideTreesImportAndExport) {
  constexpr int kWidth = 20000;
  // The FBX chain is deeper than assimp's import survives on an ordinary
  // thread (about 8,000 levels). assimp's COLLADA exporter makes node ids
  // unique in time quadratic in the number of same-named nodes, so every
  // node has a name of its own; it also indents each level further, so the
  // file grows with the square of the depth: the COLLADA chain is shorter.
  for (const auto& [name, depth] : {std::pair<const char*, int>{"tree.fbx", 12000}, {"tree.dae", 2000}}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    ManagerPtr manager = makeManager();
    FbxScene* scene = FbxScene::Create(manager.get(), "scene");
    FbxNode* parent = scene->GetRootNode();
    // Each new node becomes the parent of the next, which gives a single chain. After the loop,
    // parent is its deepest node, and the cube goes there so that a mesh has to be reached through
    // the whole chain.
    for (int i = 0; i < depth; ++i) {
      FbxNode* node = FbxNode::Create(scene, ("deep" + std::to_string(i)).c_str());
      parent->AddChild(node);
      parent = node;
    }
    parent->SetNodeAttribute(makeCube(scene, "cube"));
    // The wide part hangs directly on the root, beside the first node of the chain.
    for (int i = 0; i < kWidth; ++i)
      scene->GetRootNode()->AddChild(FbxNode::Create(scene, ("wide" + std::to_string(i)).c_str()));
    const Export result = exportScene(manager.get(), scene, folder.file(name));
    ASSERT_TRUE(result.ok) << result.status.GetErrorString();
    FbxScene* back = FbxScene::Create(manager.get(), "back");
    FbxImporter* importer = FbxImporter::Create(manager.get(), "");
    ASSERT_TRUE(importer->Initialize(folder.file(name).c_str()));
    ASSERT_TRUE(importer->Import(back)) << importer->GetStatus().GetErrorString();
    FbxNode* root = back->GetRootNode();
    // COLLADA keeps one node above the tree for the unit and axes.
    if (root->GetChildCount() == 1) root = root->GetChild(0);
    EXPECT_EQ(root->GetChildCount(), 1 + kWidth);
    // With true, the count covers all descendants: 12,000 + 20,000 = 32,000 for the FBX file and
    // 2,000 + 20,000 = 22,000 for the COLLADA file. The plain count above sees the first chain
    // node and the wide ones, 20,001.
    EXPECT_EQ(root->GetChildCount(true), depth + kWidth);
  }
}

// Model connections in a file can form loops or give a model several parents. The import has to
// refuse both a loop and a graph that would unfold into far more nodes than it has models, and
// still accept an ordinary tree.
TEST(FbxIo, ModelConnectionsThatMakeNoTreeAreRefused) {
  // Twelve levels of two models, each a child of both models above it:
  // followed parent by parent they make 8,190 nodes of 24 models.
  std::vector<std::pair<int, int>> diamonds{{1, 0}, {2, 0}};
  // Level 1 adds models 3 and 4, each under 1 and 2; level 11 adds 23 and 24, each under 21 and
  // 22. The number of paths doubles per level: 2 + 4 + ... + 4,096 = 8,190.
  for (int level = 1; level < 12; ++level)
    for (int id : {2 * level + 1, 2 * level + 2})
      for (int parent : {2 * level - 1, 2 * level}) diamonds.emplace_back(id, parent);
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> models;
    const char* message;
  };
  // In the first case model 2 is listed under 1 and again under 3, its own descendant, which
  // closes the loop. The second case is the shortest loop, a model connected to itself.
  const Case cases[] = {
      {"a model below itself", {{1, 0}, {2, 1}, {3, 2}, {2, 3}}, "model \"m2\" (id 2) is its own ancestor"},
      {"a model as its own parent", {{1, 0}, {1, 1}}, "model \"m1\" (id 1) is its own ancestor"},
      {"models multiplied by their parents", diamonds, "repeat into a node tree of more than 400 nodes"},
  };
  TempFolder folder;
  ManagerPtr manager = makeManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(folder.file("models.fbx"), asciiModels(c.models));
    FbxImporter* importer = FbxImporter::Create(manager.get(), "");
    ASSERT_TRUE(importer->Initialize(folder.file("models.fbx").c_str()));
    EXPECT_FALSE(importer->Import(FbxScene::Create(manager.get(), "s")));
    ASSERT_NE(importer->GetStatus().GetErrorString(), nullptr);
    EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find(c.message), std::string::npos)
        << importer->GetStatus().GetErrorString();
  }
  // A tree of the same models imports.
  writeFile(folder.file("models.fbx"), asciiModels({{1, 0}, {2, 1}, {3, 1}, {4, 3}}));
  FbxImporter* importer = FbxImporter::Create(manager.get(), "");
  FbxScene* scene = FbxScene::Create(manager.get(), "tree");
  ASSERT_TRUE(importer->Initialize(folder.file("models.fbx").c_str()));
  ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
  // Model 1 is under the root, 2 and 3 under 1, and 4 under 3. All four must arrive, at whatever
  // level they are.
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(true), 4);
}

// In COLLADA, instance_node refers to another node by its id, so nodes can contain each other
// without end. Such files must be refused with the name of a node in the loop.
TEST(FbxIo, ColladaNodesThatInstanceTheirAncestorsAreRefused) {
  // Puts the given nodes into the node library and the other text into the single node of the
  // visual scene, so a case has to spell out only the part that matters.
  const auto document = [](const std::string& nodes, const std::string& top) {
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\">\n<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n"
           "<library_nodes>" + nodes + "</library_nodes>\n<library_visual_scenes><visual_scene id=\"s\">"
           "<node id=\"top\" name=\"top\">" + top + "</node></visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
  };
  struct Case {
    const char* what;
    std::string nodes;
    const char* message; // null: it imports
  };
  // The second case also has a reference inside an XML comment, which does not count, and puts the
  // real one in single quotes. The third repeats a node without a loop, so a check that merely
  // refused nodes seen before would fail it.
  const Case cases[] = {
      {"two nodes instancing each other",
       R"(<node id="a"><instance_node url="#b"/></node><node id="b"><instance_node url="#a"/></node>)",
       "node \"a\" instances itself"},
      {"a node instancing its parent",
       R"(<node id="a"><node id="c"><!-- <instance_node url="#x"/> --><instance_node url='#a'/></node></node>)",
       "node \"a\" instances itself"},
      {"a node instanced twice, no loop",
       R"(<node id="a"><instance_node url="#b"/><instance_node url="#b"/></node><node id="b"/>)", nullptr},
  };
  TempFolder folder;
  ManagerPtr manager = makeManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scene instances node "a", so the library nodes under test are really used by it.
    writeFile(folder.file("nodes.dae"), document(c.nodes, R"(<instance_node url="#a"/>)"));
    FbxImporter* importer = FbxImporter::Create(manager.get(), "");
    ASSERT_TRUE(importer->Initialize(folder.file("nodes.dae").c_str()));
    // A second import with the same importer checks the file as the first.
    for (const char* import : {"first import", "second import"}) {
      SCOPED_TRACE(import);
      const bool imported = importer->Import(FbxScene::Create(manager.get(), "s"));
      // Compares the result with what the case expects: a null message stands for a successful
      // import.
      EXPECT_EQ(imported, c.message == nullptr) << importer->GetStatus().GetErrorString();
      if (c.message) {
        EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find(c.message), std::string::npos)
            << importer->GetStatus().GetErrorString();
      }
    }
  }
}

TEST(FbxIo, AnImportReadsTheBytesThatInitializeRead) {
  // A file read whole by Initialize is imported from those bytes (by assimp
  // too, in its reader): what becomes of the file afterwards changes
  // nothing. The 3DS file is longer than the head that settles the format.
  TempFolder folder;
  ManagerPtr manager = makeManager();
  FbxScene* cube = cubeScene(manager.get());
  ASSERT_TRUE(exportScene(manager.get(), cube, folder.file("cube.fbx")).ok);
  ASSERT_TRUE(exportScene(manager.get(), cube, folder.file("cube.dae")).ok);
  std::filesystem::copy_file(std::string(QZ_ASSIMP_MODELS) + "/3DS/RotatingCube.3DS", folder.file("cube.3ds"));
  // The loop covers the three formats the importer accepts, so none of them may go back to the
  // disk after Initialize.
  for (const char* name : {"cube.fbx", "cube.dae", "cube.3ds"}) {
    const std::string path = folder.file(name);
    FbxImporter* importer = FbxImporter::Create(manager.get(), "");
    ASSERT_TRUE(importer->Initialize(path.c_str())) << name << ": " << importer->GetStatus().GetErrorString();
    // The temporary stream truncates the file and is closed at the end of this statement, so the
    // model is already gone from the disk when Import runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "no model any more";
    FbxScene* scene = FbxScene::Create(manager.get(), name);
    ASSERT_TRUE(importer->Import(scene)) << name << ": " << importer->GetStatus().GetErrorString();
    // The two exported cubes have six quads each. The 3DS model has its own count, hence a lower
    // bound instead of an exact number.
    EXPECT_GE(polygonCount(*scene), 6) << name;
  }
}

TEST(FbxIo, InitializeRefusesWhatIsNoRegularFile) {
  // A named pipe would block the open until someone writes into it, and a
  // pipe or a device may never end: neither is read.
  TempFolder folder;
  const std::string pipe = folder.file("pipe.fbx");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  ManagerPtr manager = makeManager();
  for (const std::string& path : {pipe, std::string("/dev/zero")}) {
    FbxImporter* importer = FbxImporter::Create(manager.get(), "");
    // Initialize runs on another thread so that the test can notice when it hangs. The lambda uses
    // importer and path by reference, which holds because get() below waits for it within the same
    // pass of the loop.
    auto initialized = std::async(std::launch::async, [&] { return importer->Initialize(path.c_str()); });
    if (initialized.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": Initialize still waits after 5 s";
      // Lets a read that waits for a writer go on, so that the test ends.
      ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_FALSE(initialized.get()) << path;
    // The status is read after get() has returned, when the other thread no longer writes to it.
    EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find("not a regular file"), std::string::npos)
        << path << ": " << importer->GetStatus().GetErrorString();
  }
}

TEST(FbxIo, ReadsOfOnePathEachReadTheirOwnFile) {
  // The reader program serves the reads of one path in one worker, a small
  // file from the bytes sent with the read, a large one from the disk:
  // whatever way one read took, the next reads the file as it is now.
  TempFolder folder;
  ManagerPtr manager = makeManager();
  const std::string small = folder.file("small.dae");
  ASSERT_TRUE(exportScene(manager.get(), cubeScene(manager.get()), small).ok);
  const std::string large = std::string(QZ_ASSIMP_MODELS) + "/Collada/duck.dae";
  // Makes sure that the model is above 256 KiB (262,144 bytes), so that it counts as the large
  // file of this test.
  ASSERT_GT(std::filesystem::file_size(large), std::uintmax_t(256) << 10);
  const std::string path = folder.file("model.dae");
  // Index 0 holds the polygon count of the small file and index 1 that of the large one, chosen by
  // comparing the source pointer. The first read of each file records its count, and the later one
  // must give the same.
  std::optional<int> expected[2];
  // The alternating order gives a change from small to large, one back, and one to large again.
  for (const std::string* source : {&small, &large, &small, &large}) {
    // Both sources are copied over the same path, so a result kept by path from an earlier read
    // would show up as a wrong count.
    std::filesystem::copy_file(*source, path, std::filesystem::copy_options::overwrite_existing);
    FbxImporter* importer = FbxImporter::Create(manager.get(), "");
    ASSERT_TRUE(importer->Initialize(path.c_str())) << *source << ": " << importer->GetStatus().GetErrorString();
    FbxScene* scene = FbxScene::Create(manager.get(), "");
    ASSERT_TRUE(importer->Import(scene)) << *source << ": " << importer->GetStatus().GetErrorString();
    importer->Destroy();
    std::optional<int>& polygons = expected[source == &large];
    if (!polygons) polygons = polygonCount(*scene);
    EXPECT_EQ(polygonCount(*scene), *polygons) << *source;
  }
  // The two counts must differ; otherwise a read that returned the other file's content would go
  // unnoticed.
  EXPECT_NE(expected[0], expected[1]);
}

TEST(FbxIo, AFileTooLargeForMemoryIsAFailedInitialize) {
  // A sparse file of a terabyte behind an FBX head: its bytes cannot be
  // held, which Initialize reports instead of ending the process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitiser's allocator ends the process on a request of that size
  // rather than refuse it.
  GTEST_SKIP() << "the sanitiser's allocator ends the process on a request this large";
#endif
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  // If the setting cannot be read, the condition is false and the test goes on.
  if ((overcommit >> mode) && mode == 1) GTEST_SKIP() << "every allocation succeeds with overcommit mode 1";
  TempFolder folder;
  const std::string path = folder.file("huge.fbx");
  // A real FBX file supplies the start, so the format is recognised and the failure comes from the
  // size.
  std::filesystem::copy_file(std::string(QZ_ASSIMP_MODELS) + "/FBX/box.fbx", path);
  std::error_code sparse;
  // Growing the file adds a hole that reads as zeros and takes no disk blocks where sparse files
  // are supported. The size is 2 to the power of 40, or 1,099,511,627,776 bytes; a file system
  // that refuses it skips the test.
  std::filesystem::resize_file(path, std::uintmax_t(1) << 40, sparse);
  if (sparse) GTEST_SKIP() << "no sparse file of a terabyte here: " << sparse.message();
  ManagerPtr manager = makeManager();
  FbxImporter* importer = FbxImporter::Create(manager.get(), "");
  EXPECT_FALSE(importer->Initialize(path.c_str()));
  EXPECT_NE(std::string(importer->GetStatus().GetErrorString()).find("do not fit in memory"), std::string::npos)
      << importer->GetStatus().GetErrorString();
}
