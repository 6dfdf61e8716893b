// Scenes written back: a STEP file written by Open CASCADE loaded through
// the CAD driver, saved through the kit by the driver called directly, and
// read again by Open CASCADE and by the driver; and the routing of saves
// through the I/O manager (STEP to the mesh drivers' STEP writer, JT to the
// CAD driver).

#include "CadFixtures.h"
#include "QzTestSupport.h"

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>

#include <qzMeshDrivers/qzMeshDriversInit.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>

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
  void SetUp() override {
    // The CAD library brings the scene graph up, which the mesh drivers need.
    ASSERT_TRUE(qz::initializeCoreTechno(true));
    qz::initializeQzMeshDrivers(std::string(QZCT_MESHDRIVERS_RESOURCES));
  }
  void TearDown() override {
    qz::terminateQzMeshDrivers();
    qz::terminateCoreTechno();
  }
  qz::qzMeshManager& manager() { return qz::qzIoManager::edit().editMeshManager(); }
  bool load(const std::string& path, qz::qzMeshManager::tObjects& out) {
    std::vector<qz::qzErrorMessage> messages;
    out.clear();
    return manager().loadMeshes(out, path, nullptr, {}, nullptr, &messages);
  }
  qztest::ScopedTempDir mFolder;
};

TEST_F(CaoDriverSaveTest, SceneSavedThroughTheKitReadsBack) {
  const std::string root = mFolder.file("root.stp");
  ASSERT_TRUE(writeRootStep(root));
  qz::qzMeshManager::tObjects scene;
  ASSERT_TRUE(load(root, scene));
  ASSERT_EQ(scene.size(), 1u);
  const int loadedTriangles = triangles(static_cast<const qz::qzSpatial*>(scene[0].get()));
  ASSERT_GT(loadedTriangles, 0);

  // The CAD driver called directly writes STEP through the kit.
  const auto* cad = dynamic_cast<const qz::qzCaoMeshDriver*>(manager().getFirstSaveDriver("jt", {}));
  ASSERT_NE(cad, nullptr);
  const std::string saved = mFolder.file("saved.step");
  ASSERT_TRUE(cad->saveMeshes(scene, saved, nullptr, {}, false));
  const auto names = labelNames(saved);
  EXPECT_TRUE(names.count("Root")) << names.size();
  EXPECT_TRUE(names.count("Bracket:1"));
  EXPECT_TRUE(names.count("Bracket:2"));
  EXPECT_TRUE(names.count("Pin:1"));

  // And the driver reads its own file back: the same parts, the same triangles.
  qz::qzMeshManager::tObjects again;
  ASSERT_TRUE(load(saved, again));
  ASSERT_EQ(again.size(), 1u);
  const auto* top = static_cast<const qz::qzNode*>(again[0].get());
  EXPECT_EQ(top->GetName(), "Root");
  std::set<std::string> children;
  for (int i = 0; i < top->getNbChildren(); ++i) children.insert(top->getChild(i)->GetName());
  EXPECT_EQ(children, (std::set<std::string>{"Bracket:1", "Bracket:2", "Pin:1"}));
  EXPECT_EQ(triangles(top), loadedTriangles);

  // Formats the stand-in kit does not write fail, with no file left.
  const std::string jt = mFolder.file("saved.jt");
  EXPECT_FALSE(cad->saveMeshes(scene, jt, nullptr, {}, false));
  EXPECT_FALSE(std::filesystem::exists(jt));
}

TEST_F(CaoDriverSaveTest, StepSavesOfScenesReachTheStepWriter) {
  const std::string root = mFolder.file("root.stp");
  ASSERT_TRUE(writeRootStep(root));
  qz::qzMeshManager::tObjects scene;
  ASSERT_TRUE(load(root, scene));
  const auto* stepDriver = manager().getFirstSaveDriver("stp", {});
  ASSERT_NE(stepDriver, nullptr);
  EXPECT_EQ(dynamic_cast<const qz::qzCaoMeshDriver*>(stepDriver), nullptr);
  EXPECT_EQ(manager().getFirstSaveDriver("step", {}), stepDriver);

  const std::string viaManager = mFolder.file("manager.stp");
  ASSERT_TRUE(manager().saveMeshes(scene, viaManager, nullptr, {}, false));
  const std::string viaKit = mFolder.file("kit.stp");
  const auto* cad = dynamic_cast<const qz::qzCaoMeshDriver*>(manager().getFirstSaveDriver("jt", {}));
  ASSERT_NE(cad, nullptr);
  ASSERT_TRUE(cad->saveMeshes(scene, viaKit, nullptr, {}, false));
  // Two writers: the mesh drivers' one declares the AP242 schema.
  EXPECT_NE(headerOf(viaManager).find("AP242"), std::string::npos) << headerOf(viaManager);
  EXPECT_EQ(headerOf(viaKit).find("AP242"), std::string::npos) << headerOf(viaKit);
  EXPECT_NE(qztest::readFile(viaManager).find("'Bracket:1'"), std::string::npos);
  // Open CASCADE reads the product structure back with its names.
  const auto names = labelNames(viaManager);
  EXPECT_TRUE(names.count("Root")) << names.size();
  EXPECT_TRUE(names.count("Bracket:1"));
  EXPECT_TRUE(names.count("Pin:1"));
}

} // namespace
} // namespace qzcttest
