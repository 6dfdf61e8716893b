// Scenes written back: a STEP file written by Open CASCADE loaded through
// the CAD driver, saved through the kit by the driver called directly and
// through the I/O manager, and read again by Open CASCADE and by the
// driver; and the routing of STEP saves through the manager (scenes that
// hold geometry to the CAD driver, product structure alone to the mesh
// drivers' STEP writer).

#include "CadFixtures.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>

#include <qzMeshDrivers/qzMeshDriversInit.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace qzcttest {
namespace {

/// Every label name of the STEP file as Open CASCADE's XCAF reader gives
/// them; empty when the file cannot be read.
std::multiset<std::string> labelNames(const std::string& path) {
  std::multiset<std::string> names;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(true);
  if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.Transfer(document)) {
    for (TDF_ChildIterator it(document->Main(), true); it.More(); it.Next()) {
      Handle(TDataStd_Name) name;
      if (it.Value().FindAttribute(TDataStd_Name::GetID(), name))
        names.insert(TCollection_AsciiString(name->Get()).ToCString());
    }
  }
  XCAFApp_Application::GetApplication()->Close(document);
  return names;
}

int triangles(const qz::qzSpatial* spatial) {
  if (!spatial) return 0;
  if (spatial->IsDerived(qz::qzGeometry::TYPE)) return static_cast<const qz::qzGeometry*>(spatial)->GetTriangleQuantity();
  if (!spatial->IsDerived(qz::qzNode::TYPE)) return 0;
  const auto* node = static_cast<const qz::qzNode*>(spatial);
  int total = 0;
  for (int i = 0; i < node->getNbChildren(); ++i) total += triangles(node->getChild(i));
  return total;
}

std::string headerOf(const std::string& path) {
  const std::string text = qztest::readFile(path);
  return text.substr(0, text.find("ENDSEC;"));
}

class CaoDriverSaveTest : public ::testing::Test {
protected:
  // In the program's order: the viewer starts the scene graph and the mesh
  // drivers, the review plug-in the CAD library, whose driver comes after.
  void SetUp() override {
    qz::initializeQzSceneGraph();
    qz::initializeQzMeshDrivers(std::string(QZCT_MESHDRIVERS_RESOURCES));
    ASSERT_TRUE(qz::initializeCoreTechno(true));
  }
  void TearDown() override {
    qz::terminateCoreTechno();
    qz::terminateQzMeshDrivers();
    qz::terminateQzSceneGraph();
  }
  qz::qzMeshManager& manager() { return qz::qzIoManager::edit().editMeshManager(); }
  bool load(const std::string& path, qz::qzMeshManager::tObjects& out) {
    std::vector<qz::qzErrorMessage> messages;
    out.clear();
    return manager().loadMeshes(out, path, nullptr, {}, nullptr, &messages);
  }
  /// The Root assembly written by Open CASCADE, loaded through the manager;
  /// its triangle count.
  int loadRoot(qz::qzMeshManager::tObjects& scene) {
    const std::string root = mFolder.file("root.stp");
    if (!writeRootStep(root) || !load(root, scene) || scene.size() != 1) return 0;
    return triangles(static_cast<const qz::qzSpatial*>(scene[0].get()));
  }
  /// Open CASCADE finds Root's parts in the saved file, and the driver reads
  /// it back with the same parts and the same triangles.
  void expectRootReadsBack(const std::string& saved, int loadedTriangles) {
    const auto names = labelNames(saved);
    for (const char* part : {"Root", "Bracket:1", "Bracket:2", "Pin:1"})
      EXPECT_TRUE(names.count(part)) << part << " among " << names.size();
    qz::qzMeshManager::tObjects again;
    ASSERT_TRUE(load(saved, again));
    ASSERT_EQ(again.size(), 1u);
    const auto* top = static_cast<const qz::qzNode*>(again[0].get());
    EXPECT_EQ(top->GetName(), "Root");
    std::set<std::string> children;
    for (int i = 0; i < top->getNbChildren(); ++i) children.insert(top->getChild(i)->GetName());
    EXPECT_EQ(children, (std::set<std::string>{"Bracket:1", "Bracket:2", "Pin:1"}));
    EXPECT_EQ(triangles(top), loadedTriangles);
  }
  qztest::ScopedTempDir mFolder;
};

TEST_F(CaoDriverSaveTest, SceneSavedThroughTheKitReadsBack) {
  qz::qzMeshManager::tObjects scene;
  const int loadedTriangles = loadRoot(scene);
  ASSERT_GT(loadedTriangles, 0);

  // The CAD driver called directly writes STEP through the kit.
  const auto* cad = dynamic_cast<const qz::qzCaoMeshDriver*>(manager().getFirstSaveDriver("jt", {}));
  ASSERT_NE(cad, nullptr);
  const std::string saved = mFolder.file("saved.step");
  ASSERT_TRUE(cad->saveMeshes(scene, saved, nullptr, {}, false));
  expectRootReadsBack(saved, loadedTriangles);

  // Formats the stand-in kit does not write fail, with no file left.
  const std::string jt = mFolder.file("saved.jt");
  EXPECT_FALSE(cad->saveMeshes(scene, jt, nullptr, {}, false));
  EXPECT_FALSE(std::filesystem::exists(jt));
}

// A STEP save of a CAD model through the manager writes its shapes: the
// mesh drivers' STEP writer, registered first, would write the product
// structure alone (each geometry left out with a warning).
TEST_F(CaoDriverSaveTest, StepSavesOfScenesWithGeometryGoThroughTheKit) {
  qz::qzMeshManager::tObjects scene;
  const int loadedTriangles = loadRoot(scene);
  ASSERT_GT(loadedTriangles, 0);

  for (const char* name : {"manager.stp", "manager.step"}) {
    SCOPED_TRACE(name);
    const std::string saved = mFolder.file(name);
    EXPECT_NE(dynamic_cast<const qz::qzCaoMeshDriver*>(
                  manager().getSaveDriverFor(scene, qz::qzDirUtils::ExtractFileExtension(saved), {})),
              nullptr);
    ASSERT_TRUE(manager().saveMeshes(scene, saved, nullptr, {}, false));
    // The kit's file, not the mesh drivers' AP242 product structure.
    EXPECT_EQ(headerOf(saved).find("AP242"), std::string::npos) << headerOf(saved);
    expectRootReadsBack(saved, loadedTriangles);
  }

  // The kit writes files only: a save to a byte device fails, and says so,
  // rather than handing over a STEP file without its shapes.
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qztest::LogCapture log;
  EXPECT_FALSE(manager().saveMeshes(scene, device, "stp", nullptr, {}, false));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(log.has(qz::WARNING, "ct", "The CAD kit writes files only: a save to a byte device is not available"));
}

// The export's structure file of a composite format: nodes and external
// references whose geometry lies in leaf files, written by the mesh drivers'
// STEP writer; its leaf files, saved with the writer refused, reach the CAD
// driver.
TEST_F(CaoDriverSaveTest, ProductStructureSavesStayWithTheStepWriter) {
  qz::qzPointer<qz::qzNode> assembly = new qz::qzNode();
  assembly->SetName("Assembly");
  for (const char* part : {"Bracket", "Pin"}) {
    qz::qzPointer<qz::qzXRefNode> reference = new qz::qzXRefNode();
    reference->SetName(std::string(part) + ":1");
    reference->setUtf8FilePath(std::string("part/") + part + ".jt");
    assembly->attachChild(reference.get());
  }
  const qz::qzMeshManager::tObjects structure{assembly};
  const std::string saved = mFolder.file("structure.stp");
  ASSERT_TRUE(manager().saveMeshes(structure, saved, nullptr, {}, false));
  EXPECT_NE(headerOf(saved).find("AP242"), std::string::npos) << headerOf(saved);
  const std::string text = qztest::readFile(saved);
  EXPECT_NE(text.find("DOCUMENT_FILE('part/Bracket.jt'"), std::string::npos);
  EXPECT_NE(text.find("DOCUMENT_FILE('part/Pin.jt'"), std::string::npos);
  const auto names = labelNames(saved);
  for (const char* part : {"Assembly", "Bracket:1", "Pin:1"}) EXPECT_TRUE(names.count(part)) << part;

  // A reference whose file was loaded into it is still written as the
  // reference: its geometry is the file's.
  auto* bracket = static_cast<qz::qzXRefNode*>(assembly->getChild(0));
  qz::qzPointer<qz::qzNode> content = new qz::qzNode();
  content->attachChild(new qz::qzGeometry());
  ASSERT_GE(bracket->attachChild(content.get()), 0);
  bracket->setLoaded(true);
  const std::string loaded = mFolder.file("loaded.stp");
  ASSERT_TRUE(manager().saveMeshes(structure, loaded, nullptr, {}, false));
  EXPECT_NE(headerOf(loaded).find("AP242"), std::string::npos) << headerOf(loaded);
  EXPECT_NE(qztest::readFile(loaded).find("DOCUMENT_FILE('part/Bracket.jt'"), std::string::npos);

  qz::qzVariant::qzVariantMapImpl leafOptions;
  leafOptions["NoQzStepMeshDriver"] = true;
  EXPECT_NE(dynamic_cast<const qz::qzCaoMeshDriver*>(manager().getSaveDriverFor(structure, "stp", leafOptions)),
            nullptr);
  EXPECT_NE(dynamic_cast<const qz::qzCaoMeshDriver*>(manager().getSaveDriverFor(structure, "jt", leafOptions)),
            nullptr);
}

} // namespace
} // namespace qzcttest
