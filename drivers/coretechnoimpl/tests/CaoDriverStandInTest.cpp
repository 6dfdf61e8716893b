// The CAD mesh driver end to end: the library initialised as the plug-in
// does it (driver registered, this implementation bound from the library's
// folder), STEP files written by Open CASCADE loaded through the I/O manager.

#include "CadFixtures.h"
#include "QzTestSupport.h"

#include <qzCoreTechno/qzCoreTechnoInit.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace qzcttest {
namespace {

using qz::qzNode;
using qz::qzSpatial;

// Each test brings the library up and down again, and its loads go through the global I/O manager,
// so a file gets in only by way of the drivers registered there, not through a driver object held
// by the test.
class CaoDriverStandInTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(qz::initializeCoreTechno(true)); }
  void TearDown() override { qz::terminateCoreTechno(); }

  // This helper clears neither list, unlike the one in CaoDriverSaveTest, so a test that loads
  // twice has to clear what the first load left.
  bool load(const std::string& path, qz::qzMeshManager::tObjects& out, std::vector<qz::qzErrorMessage>& messages) {
    return qz::qzIoManager::edit().editMeshManager().loadMeshes(out, path, nullptr, {}, nullptr, &messages);
  }

  qztest::ScopedTempDir mFolder;
};

// Every geometry under the node, depth first.
void collectGeometries(const qzSpatial* spatial, std::vector<const qz::qzGeometry*>& out) {
  // A null child ends its branch here, so callers can pass getChild results on unchecked. The
  // casts below check nothing themselves, which is why IsDerived comes before each of them.
  if (!spatial) return;
  if (spatial->IsDerived(qz::qzGeometry::TYPE)) out.push_back(static_cast<const qz::qzGeometry*>(spatial));
  if (!spatial->IsDerived(qzNode::TYPE)) return;
  const auto* node = static_cast<const qzNode*>(spatial);
  for (int i = 0; i < node->getNbChildren(); ++i) collectGeometries(node->getChild(i), out);
}

TEST_F(CaoDriverStandInTest, RootAssemblyLoadsWithSharedBrackets) {
  const std::string path = mFolder.file("root.stp");
  ASSERT_TRUE(writeRootStep(path));
  qz::qzMeshManager::tObjects out;
  std::vector<qz::qzErrorMessage> messages;
  ASSERT_TRUE(load(path, out, messages));
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(out.size(), 1u);
  // The static_cast on the next line relies on this assertion, which ends the test for a top
  // object of another type.
  ASSERT_TRUE(out[0]->IsExactly(qz::qzScene::TYPE));
  const auto* root = static_cast<const qz::qzScene*>(out[0].get());
  EXPECT_EQ(root->GetName(), "Root");
  // A missing entry stays null through the cast and is caught by the assertion below.
  const auto* units = static_cast<const qz::qzWorldUnitsMetaData*>(root->getMetadata(2).get());
  ASSERT_NE(units, nullptr);
  // One unit is a thousandth of a metre, so the fixture's 100 between the brackets is 100 mm.
  EXPECT_DOUBLE_EQ(units->getValue(), 0.001);

  // Keyed by name so that the order of the children doesn't matter. If two of three children
  // shared a name, the map would hold two entries and the size check would fail.
  std::map<std::string, const qzSpatial*> placed;
  for (int i = 0; i < root->getNbChildren(); ++i) placed[root->getChild(i)->GetName()] = root->getChild(i);
  ASSERT_EQ(placed.size(), 3u);
  ASSERT_TRUE(placed.count("Bracket:1") && placed.count("Bracket:2") && placed.count("Pin:1"));
  std::vector<const qz::qzGeometry*> first, second, pin;
  collectGeometries(placed["Bracket:1"], first);
  collectGeometries(placed["Bracket:2"], second);
  collectGeometries(placed["Pin:1"], pin);
  // Without this, two empty lists would match in size and the loop would check nothing. It also
  // covers first[0] further down.
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Each instance has geometry objects of its own, but the vertex buffer behind them is the same
    // object, so the bracket's mesh is held once.
    EXPECT_NE(first[i], second[i]);
    EXPECT_EQ(first[i]->getVertexBuffer().get(), second[i]->getVertexBuffer().get());
    EXPECT_GT(first[i]->GetTriangleQuantity(), 0);
  }
  ASSERT_FALSE(pin.empty());
  EXPECT_NE(pin[0]->getVertexBuffer().get(), first[0]->getVertexBuffer().get());
  // The second bracket sits 100 mm along x.
  EXPECT_EQ(placed["Bracket:2"]->getWorldTransform().GetTranslate(), Wm4::Vector3<float>(100, 0, 0));
}

TEST_F(CaoDriverStandInTest, IgesFilesOfASingleSurfaceLoadAndMesh) {
  const struct {
    const char* name;
    int layout;
  } cases[] = {{"a top-level trimmed surface", 0},
               {"a trimmed surface in a group", 1},
               {"a trimmed surface from the XCAF writer", 2},
               {"a trimmed surface beside a group of its colour", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = mFolder.file("surface" + std::to_string(c.layout) + ".igs");
    ASSERT_TRUE(writeSingleSurfaceIges(path, c.layout));
    qz::qzMeshManager::tObjects out;
    std::vector<qz::qzErrorMessage> messages;
    ASSERT_TRUE(load(path, out, messages));
    // Messages are reported as failures with their code and text, and the case goes on, so one run
    // shows all of them.
    for (const qz::qzErrorMessage& m : messages) ADD_FAILURE() << m.mCode << " " << m.mMessage;
    ASSERT_EQ(out.size(), 1u);
    std::vector<const qz::qzGeometry*> geometries;
    collectGeometries(static_cast<const qzSpatial*>(out[0].get()), geometries);
    // Whatever the layout, the group or writer around the surface must not add a second geometry
    // or lose the only one.
    ASSERT_EQ(geometries.size(), 1u);
    EXPECT_GT(geometries[0]->GetTriangleQuantity(), 0);
    // The quarter cylinder of radius 10 and height 10 spans x, y and z in [0, 10].
    const qz::qzVertexBuffer& vertices = *geometries[0]->getVertexBuffer();
    // The bounds leave 0.001 for rounding: a coordinate of 10.0005 passes, one of 10.002 fails.
    for (int v = 0; v < vertices.GetVertexQuantity(); ++v)
      for (int i = 0; i < 3; ++i) {
        EXPECT_GE(vertices.Position3(v)[i], -1e-3f);
        EXPECT_LE(vertices.Position3(v)[i], 10.001f);
      }
  }
}

TEST_F(CaoDriverStandInTest, FilesTheKitRefusesAndEmptyAssemblies) {
  qz::qzMeshManager::tObjects out;
  std::vector<qz::qzErrorMessage> messages;
  EXPECT_FALSE(load(mFolder.file("missing.stp"), out, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].mCode, 2);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // message is left open.
  EXPECT_EQ(messages[0].mMessage.rfind("Fail to load file (", 0), 0u);
  EXPECT_TRUE(out.empty());

  const std::string empty = mFolder.file("empty.stp");
  ASSERT_TRUE(writeEmptyAssemblyStep(empty));
  // The failed load left one message, which would break the check below. The object list was just
  // seen to be empty and needs no clearing.
  messages.clear();
  ASSERT_TRUE(load(empty, out, messages));
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(out.size(), 1u);
  // An assembly without components gives a plain node, whereas Root gives a qzScene. IsExactly
  // tells them apart where IsDerived might not.
  EXPECT_TRUE(out[0]->IsExactly(qzNode::TYPE));
}

} // namespace
} // namespace qzcttest
