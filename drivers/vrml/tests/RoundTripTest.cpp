// Files the writer makes load back to the same meshes; files of another
// writer load; a loaded tree is named after its file and renamed unique.

#include "VrmlLoadSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qztest::kHeader;

std::vector<qz::qzGeometry*> geometriesOf(qz::qzSpatial* root) {
  std::vector<qz::qzGeometry*> found;
  std::function<void(qz::qzSpatial*)> visit = [&](qz::qzSpatial* spatial) {
    if (!spatial) return;
    if (spatial->IsDerived(qz::qzGeometry::TYPE)) found.push_back(static_cast<qz::qzGeometry*>(spatial));
    if (!spatial->IsDerived(qz::qzNode::TYPE)) return;
    auto* node = static_cast<qz::qzNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i) visit(node->getChild(i));
  };
  visit(root);
  return found;
}

qz::qzSpatial* childNamed(qz::qzSpatial* spatial, const std::string& name) {
  for (int i = 0; qz::qzSpatial* child = qztest::childOf(spatial, i); ++i)
    if (child->GetName() == name) return child;
  return nullptr;
}

/// Each triangle's corner positions, in order.
std::vector<Wm4::Vector3<float>> cornersOf(const qz::qzGeometry& geometry) {
  std::vector<Wm4::Vector3<float>> corners;
  const qz::qzIndexBuffer& indices = *geometry.getIndexBuffer();
  for (int i = 0; i < indices.GetIndexQuantity(); ++i)
    corners.push_back(geometry.getVertexBuffer()->Position3(indices[i]));
  return corners;
}

class VrmlRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(VrmlRoundTrip, SavedScenesLoadBackToTheSameMeshes) {
  auto paint = qztest::makeMaterial("Paint");
  paint->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 1.0f));
  auto steel = qztest::makeMaterial("Steel");
  auto wheel = qztest::makeMesh("Wheel", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3},
                                {.normals = true, .textureCoordinates = true});
  wheel->setMaterialState(paint.get(), true);
  wheel->setTextureState(qztest::makeTextures("checker").get(), true);
  // A second mesh over the same buffers: one face set, used twice.
  qz::qzPointer<qz::qzGeometry> spare =
      new qz::qzGeometry(wheel->getVertexBuffer().get(), wheel->getIndexBuffer().get());
  spare->SetName("Wheel");
  spare->setMaterialState(paint.get(), true);
  spare->setTextureState(wheel->editTextureState(false), true);
  auto tri = qztest::triangle("Tri");
  tri->setMaterialState(steel.get(), true);
  auto front = qztest::makeNode("Front", {wheel.get()});
  front->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(2.5f, 0, -1));
  auto root = qztest::makeNode("Car", {front.get(), qztest::makeNode("Back", {spare.get()}).get(), tri.get()});
  root->UpdateGS(true);

  qztest::ScopedTempDir dir;
  const std::string path = dir.file(std::string("car.") + GetParam());
  qz::qzVrmlMeshDriver driver;
  ASSERT_TRUE(qztest::save(driver, root.get(), path));
  const qztest::Loaded loaded = qztest::loadPath(driver, path);
  ASSERT_TRUE(loaded.ok);
  EXPECT_TRUE(loaded.messages.empty());
  qz::qzSpatial* car = qztest::rootOf(loaded);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->GetName(), "Car");
  qz::qzSpatial* loadedFront = childNamed(car, "Front");
  ASSERT_NE(loadedFront, nullptr);
  EXPECT_EQ(loadedFront->getLocalTransform().GetTranslate(), Wm4::Vector3<float>(2.5f, 0, -1));
  EXPECT_NE(childNamed(car, "Back"), nullptr);

  const std::vector<qz::qzGeometry*> before = geometriesOf(root.get());
  const std::vector<qz::qzGeometry*> after = geometriesOf(car);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cornersOf(*after[i]), cornersOf(*before[i]));
    EXPECT_EQ(after[i]->getVertexBuffer()->GetVertexQuantity(),
              before[i]->getVertexBuffer()->GetVertexQuantity());
    qz::qzMaterialState* material = after[i]->editMaterialState(false);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), before[i]->editMaterialState(false)->GetName());
    EXPECT_EQ(material->getDiffuse(), before[i]->editMaterialState(false)->getDiffuse());
  }
  // The face set written once is one pair of buffers again.
  EXPECT_EQ(after[0]->getVertexBuffer().get(), after[1]->getVertexBuffer().get());
  EXPECT_NE(after[0]->getVertexBuffer().get(), after[2]->getVertexBuffer().get());
  ASSERT_NE(after[0]->editTextureState(false), nullptr);
  EXPECT_EQ(after[0]->editTextureState(false)->getNbTexture(), 1);
  EXPECT_TRUE(after[0]->getVertexBuffer()->GetAttributes().HasTCoord(0));
  EXPECT_EQ(after[0]->getVertexBuffer()->Normal3(0), Wm4::Vector3<float>(0, 0, 1));
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, VrmlRoundTrip, testing::Values("wrl", "wrz"));

TEST(VrmlRoundTripFiles, TheWritersFixturesAndAnotherWritersFileLoad) {
  qz::qzVrmlMeshDriver driver;
  struct Case {
    std::string path;
    std::size_t geometries;
    const char* undefined; // the one USE whose DEF built nothing, if any
  };
  // The golden scene's empty mesh is written as a face set without points,
  // which builds nothing: its USE names no definition.
  const Case cases[] = {
      {QZ_VRML_FIXTURES "/golden.wrl", 3, "empty"},
      {QZ_VRML_FIXTURES "/example.wrl", 1, nullptr},
      {QZ_VRML_FIXTURES "/example-without-mesh-transform.wrl", 1, nullptr},
      {"/usr/share/assimp/models/WRL/Wuson.wrl", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const qztest::Loaded loaded = qztest::loadPath(driver, c.path);
    ASSERT_TRUE(loaded.ok);
    // Another writer's nodes we do not read (navigation, background) are
    // reported as unknown types.
    int undefinedUses = 0;
    for (const auto& message : loaded.messages) {
      if (message.kind == 2 && c.undefined && message.text == c.undefined) {
        ++undefinedUses;
        continue;
      }
      EXPECT_EQ(message.kind, 0) << message.text;
    }
    EXPECT_EQ(undefinedUses, c.undefined ? 1 : 0);
    const std::vector<qz::qzGeometry*> geometries = geometriesOf(qztest::rootOf(loaded));
    EXPECT_EQ(geometries.size(), c.geometries);
    for (qz::qzGeometry* geometry : geometries)
      EXPECT_GT(geometry->getIndexBuffer()->GetIndexQuantity(), 0);
  }
}

TEST(VrmlRoundTripFiles, LoadedTreesAreNamedAfterTheFileAndMadeUnique) {
  const std::string group = " Group { children [ Shape { geometry Box { size 1 1 1 } } ] }\n";
  const qztest::Loaded named = qztest::loadText(
      kHeader + "DEF Bolt_|5" + group + "DEF Bolt" + group + "DEF Bolt" + group, false,
      "Pump Assembly.wrl");
  ASSERT_TRUE(named.ok);
  qz::qzSpatial* root = qztest::rootOf(named);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "Pump Assembly");
  const char* expected[] = {"Bolt_|5", "Bolt", "Bolt_|0"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qztest::childOf(root, i)->GetName(), expected[i]) << i;

  // One top-level spatial is the result itself, keeping its name.
  const qztest::Loaded single = qztest::loadText(kHeader + "DEF Lonely" + group, true, "x.wrz");
  ASSERT_TRUE(single.ok);
  EXPECT_EQ(qztest::rootOf(single)->GetName(), "Lonely");
  // A single top-level object that is no spatial gives nothing, yet loads.
  const qztest::Loaded material = qztest::loadText(kHeader + "Material { shininess 1 }");
  EXPECT_TRUE(material.ok);
  EXPECT_TRUE(material.objects.empty());
}

TEST(VrmlRoundTripFiles, ANodeUsedWhereverItIsNamedShowsEverywhere) {
  // A spatial has one parent: a node named twice in one list, or taken by a
  // group after it was listed at the top, is shown through copies.
  const qztest::Loaded loaded = qztest::loadText(kHeader + R"(
    DEF A Group { children [ Shape { geometry Box { size 1 1 1 } } ] }
    Group { children [ USE A USE A ] }
    USE A
    LOD { level [ USE A USE A ] }
  )");
  ASSERT_TRUE(loaded.ok);
  qz::qzSpatial* root = qztest::rootOf(loaded);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(static_cast<qz::qzNode*>(root)->getNbChildren(), 4);
  EXPECT_EQ(static_cast<qz::qzNode*>(qztest::childOf(root, 1))->getNbChildren(), 2);
  EXPECT_EQ(static_cast<qz::qzNode*>(qztest::childOf(root, 3))->getNbChildren(), 2);
  const std::vector<qz::qzGeometry*> boxes = geometriesOf(root);
  ASSERT_EQ(boxes.size(), 6u);
  for (qz::qzGeometry* box : boxes) {
    EXPECT_EQ(box->getVertexBuffer().get(), boxes.front()->getVertexBuffer().get());
    EXPECT_EQ(box->getIndexBuffer()->GetIndexQuantity(), 36);
  }
}

TEST(VrmlRoundTripFiles, WideScenesLoad) {
  std::string text = kHeader;
  for (int i = 0; i < 20000; ++i)
    text += "DEF P" + std::to_string(i) + " Shape { geometry IndexedFaceSet { coord Coordinate "
            "{ point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] } }\n";
  const qztest::Loaded loaded = qztest::loadText(text);
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(static_cast<qz::qzNode*>(qztest::rootOf(loaded))->getNbChildren(), 20000);
}

TEST(VrmlRoundTripFiles, DeepChainsOfTransformsLoadAndPlaceTheirShapes) {
  // Each transform takes the one named before it, kept out of the scene by a
  // Switch: a chain as deep as the file is long, moving the box one unit per
  // level.
  constexpr int kDepth = 100000;
  std::string text =
      kHeader + "Switch { choice [ DEF N0 Shape { geometry Box { size 1 1 1 } } ] }\n";
  for (int i = 1; i < kDepth; ++i)
    text += "Switch { choice [ DEF N" + std::to_string(i) +
            " Transform { translation 1 0 0 children USE N" + std::to_string(i - 1) + " } ] }\n";
  text += "USE N" + std::to_string(kDepth - 1) + "\n";
  const qztest::Loaded loaded = qztest::loadText(text);
  ASSERT_TRUE(loaded.ok);
  qz::qzSpatial* root = qztest::rootOf(loaded);
  ASSERT_NE(root, nullptr);
  root->UpdateGS(true);
  int depth = 0;
  qz::qzSpatial* spatial = root;
  while (qz::qzSpatial* child = qztest::childOf(spatial, 0)) {
    spatial = child;
    ++depth;
  }
  EXPECT_EQ(depth, kDepth - 1);
  ASSERT_TRUE(spatial->IsDerived(qz::qzGeometry::TYPE));
  EXPECT_EQ(spatial->getWorldTransform().GetTranslate()[0], float(kDepth - 1));
}

} // namespace
