/*
 * Exercises MaterialLibrary on scenes read from real files: loading, lookup by index, recolouring,
 * retiling, renaming and shutdown. The fixture loads the sample scene for each of its tests,
 * giving entries 0 = A, 1 = B and 2 = Plain, and small helpers read an entry's states back through
 * _getShadingState. Edits go through MaterialLibraryAccess or, in the last test, through a minimal
 * manager that forwards to its own library. LibraryFiles starts and ends the scene graph, so
 * objects that depend on it must be destroyed before it.
 */
#include "MaterialLibraryTestSupport.h"
#include "PrintedOutput.h"

#include <KalKernel/kalMaterialManagerInterface.h>

#include <qzSceneGraph/qzDummy.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace kal {
namespace {

using testing_support::LibraryFiles;
using Access = MaterialLibraryAccess;

using testing_support::printed;

const char kInvalid[] = "MaterialLibrary::updateThumbnail invalid parameters\n";

std::vector<QString> names(const MaterialLibrary& library) {
  std::vector<QString> out;
  for (int i = 0; i < library.getLibraryCount(); ++i) out.push_back(library.getMaterialName(i));
  return out;
}

// Null when the library has no entry at the index. The pointer is the library's, not the caller's
// to release.
const qz::qzMaterialState* materialOf(const MaterialLibrary& library, int index) {
  qz::qzMaterialState* material = nullptr;
  qz::qzTextureState* texture = nullptr;
  return library._getShadingState(index, material, texture) ? material : nullptr;
}

// Null has two meanings here: a bad index, or an entry without a texture state, such as Plain.
qz::qzTextureState* texturesOf(const MaterialLibrary& library, int index) {
  qz::qzMaterialState* material = nullptr;
  qz::qzTextureState* texture = nullptr;
  return library._getShadingState(index, material, texture) ? texture : nullptr;
}

class MaterialLibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on an unsaved
    // scene.
    ASSERT_TRUE(files.saved);
    // The description file is missing: the materials load, the result says
    // the names were not translated.
    EXPECT_FALSE(library.initializeMaterialLibrary(files.qpath("library.qeb"),
                                                   files.qpath("absent.txt"), {}));
  }
  LibraryFiles files;
  // Declared after files and so destroyed before it, while the scene graph is still running.
  MaterialLibrary library;
};

TEST_F(MaterialLibraryTest, FirstGeometryOfEachNameWithAMaterialMakesAnEntry) {
  // The second A and the geometry without material give no entry, and the rest keep the order of
  // the walk.
  EXPECT_EQ(names(library), (std::vector<QString>{"A", "B", "Plain"}));
  ASSERT_NE(materialOf(library, 0), nullptr);
  EXPECT_EQ(materialOf(library, 0)->getDiffuse(),
            Wm4::ColorRGB(1, 0, 0)); // the first A, not the blue one
  EXPECT_EQ(texturesOf(library, 0)->getNbTexture(), 2);
  EXPECT_EQ(texturesOf(library, 2), nullptr);
  ASSERT_TRUE(library.getMaterialScene());
  ASSERT_TRUE(library.getMaterialScene()->IsDerived(qz::qzNode::TYPE));
  // The root stays as an empty node; entries must hold on to their states themselves once the
  // geometries are detached.
  EXPECT_EQ(static_cast<qz::qzNode*>(library.getMaterialScene())->getNbChildren(), 0);
  // The sphere is the library's own and kept from the background loader.
  qz::qzGeometry* sphere = Access::sphere(library);
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->getVertexBuffer()->getResourceState(),
            qz::qzDynamicLoadingResource::DRS_UNCONTROLLED);
  EXPECT_EQ(sphere->getIndexBuffer()->getResourceState(),
            qz::qzDynamicLoadingResource::DRS_UNCONTROLLED);
  EXPECT_EQ(sphere->getVertexBuffer()->GetAttributes().GetMaxTCoords(), 4);

  // A scene that cannot be read: the entries are gone, scene and sphere stay.
  qz::qzSpatial* scene = library.getMaterialScene();
  EXPECT_FALSE(
      library.initializeMaterialLibrary(files.qpath("missing.qeb"), files.qpath("absent.txt"), {}));
  EXPECT_EQ(library.getLibraryCount(), 0);
  EXPECT_EQ(library.getMaterialScene(), scene);
  EXPECT_EQ(Access::sphere(library), sphere);
}

TEST_F(MaterialLibraryTest, BadIndicesAnswerNothing) {
  // Three entries make 0 to 2 valid, so -1 and 3 are the nearest misses on either side.
  for (int index : {-1, 3}) {
    EXPECT_TRUE(library.getMaterialName(index).isEmpty());
    EXPECT_EQ(library.getThumbnail(index), 0u);
    // A marker address, compared but not dereferenced: it shows that a failed lookup leaves the
    // output argument untouched.
    qz::qzMaterialState* material = reinterpret_cast<qz::qzMaterialState*>(1);
    qz::qzTextureState* texture = nullptr;
    EXPECT_FALSE(library._getShadingState(index, material, texture));
    EXPECT_EQ(material, reinterpret_cast<qz::qzMaterialState*>(1));
    EXPECT_EQ(printed([&] { EXPECT_FALSE(Access::color(library, index, Wm4::ColorRGB(1, 0, 0))); }),
              kInvalid);
    EXPECT_EQ(printed([&] { EXPECT_FALSE(Access::tiling(library, index, 2)); }), kInvalid);
    EXPECT_EQ(printed([&] { EXPECT_EQ(library.getTilingValue(index), 0); }), kInvalid);
  }
  EXPECT_EQ(library.getThumbnail(0), 0u);
}

TEST_F(MaterialLibraryTest, NewColourKeepsTheOriginalSpecularMean) {
  struct Case {
    Wm4::ColorRGB color;
    Wm4::ColorRGB specular;
  };
  // 1.5 x 0x3EAAAAAA over 3 x 0x3EAAAAAB: one ulp below one half.
  const float justBelowHalf = std::bit_cast<float>(std::uint32_t(0x3EFFFFFFu));
  // The new specular is the colour scaled by the old specular mean over the colour mean, then
  // clamped to 0..1. For (0.5, 0.25, 0.25) the mean is 1/3 and the factor 0.5 / (1/3) = 1.5,
  // giving (0.75, 0.375, 0.375). For (2, -0.5, 0) the factor is 1 and clamping alone gives (1, 0,
  // 0).
  const Case cases[] = {
      {{1, 0, 0}, {1, 0, 0}}, // 1.5 clamped
      {{1, 1, 1}, {justBelowHalf, justBelowHalf, justBelowHalf}},
      {{0.5f, 0.25f, 0.25f}, {0.75f, 0.375f, 0.375f}},
      {{0, 0, 0}, {0, 0, 0}},  // mean 0: black, no NaN
      {{1, -1, 0}, {0, 0, 0}}, // likewise
      {{2, -0.5f, 0}, {1, 0, 0}},
  };
  // The cases run on one entry in turn. Were the mean taken from the current specular, the black
  // case would leave 0 and the later colours could not recover.
  for (const Case& c : cases) {
    ASSERT_TRUE(Access::color(library, 0, c.color));
    const qz::qzMaterialState* state = materialOf(library, 0);
    EXPECT_EQ(state->getDiffuse(), c.color);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(state->getSpecular()[k], c.specular[k], 1e-6f)
          << c.color[0] << " " << c.color[1] << " " << k;
  }
  // Exactly: one common third would give 0.5.
  ASSERT_TRUE(Access::color(library, 0, Wm4::ColorRGB(1, 1, 1)));
  EXPECT_EQ(materialOf(library, 0)->getSpecular(),
            Wm4::ColorRGB(justBelowHalf, justBelowHalf, justBelowHalf));
  // The reference stays the colour the entry was made with.
  ASSERT_TRUE(Access::color(library, 0, Wm4::ColorRGB(0.2f, 0.2f, 0.2f)));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(materialOf(library, 0)->getSpecular()[k], 0.5f, 1e-6f);
}

TEST_F(MaterialLibraryTest, TilingActsOnPlainTexturesOnly) {
  EXPECT_EQ(library.getTilingValue(0), 3);
  EXPECT_TRUE(Access::tiling(library, 0, 9));
  EXPECT_EQ(library.getTilingValue(0), 9);
  // The mix texture and its map keep theirs (the default, 5).
  const auto* mix = static_cast<const qz::qzMixTexture*>(texturesOf(library, 0)->getTexture(1));
  EXPECT_EQ(mix->getTiling(), 5);
  EXPECT_EQ(mix->getMap1()->getTiling(), 5);
  // Only mix and falloff textures; no texture state at all.
  for (int index : {1, 2}) {
    EXPECT_FALSE(Access::tiling(library, index, 9));
    EXPECT_EQ(library.getTilingValue(index), 0);
  }
}

TEST_F(MaterialLibraryTest, FinalizeKeepsOnlyImagesHeldElsewhere) {
  const qz::qzCatalogBase& images = Access::images(library);
  ASSERT_EQ(images.size(), 4u); // wood, grain, stone, dust
  // An extra reference from outside the library, taken before shutdown; the other three images
  // have none and must leave the catalogue.
  const qz::qzPointer<qz::qzImage> held =
      const_cast<qz::qzImage*>(texturesOf(library, 0)->getTexture(0)->GetImage());
  ASSERT_TRUE(held);
  library.finalizeMaterialLibrary();
  EXPECT_EQ(library.getLibraryCount(), 0);
  EXPECT_EQ(Access::sphere(library), nullptr);
  EXPECT_NE(library.getMaterialScene(), nullptr);
  EXPECT_EQ(images.size(), 1u);
  // One reference besides held remains while the catalogue still lists the image.
  EXPECT_EQ(held->GetReferences(), 2);
}

TEST(MaterialLibraryThumbnail, FirstTriMeshOfTheNameDepthFirst) {
  LibraryFiles files;
  const qz::qzPointer<qz::qzNode> scene = testing_support::sampleScene();
  // Child 1 is the group, holding B and then the second A; a search begun there must find that A
  // instead of the first.
  auto* group = static_cast<qz::qzNode*>(scene->getChild(1));
  // Carries a matching name, so that its type alone is the reason for rejection.
  const qz::qzPointer<qz::qzDummy> dummy = new qz::qzDummy();
  dummy->SetName("A");
  struct Case {
    const char* name;
    qz::qzSpatial* where;
    qz::qzSpatial* expected;
  };
  const Case cases[] = {
      {"A", scene.get(), scene->getChild(0)},
      {"A", group, group->getChild(1)},
      {"B", scene.get(), group->getChild(0)},
      {"group", scene.get(), nullptr}, // a node is no tri-mesh
      {"missing", scene.get(), nullptr},
      {"A", nullptr, nullptr},
      {"A", dummy.get(), nullptr}, // neither node nor tri-mesh
  };
  for (const Case& c : cases) EXPECT_EQ(Access::thumbnail(c.name, c.where), c.expected) << c.name;
}

/// Renames through an OBJ/MTL scene, as the viewer's own library is.
TEST(MaterialLibraryDescriptions, RenameTheSceneMaterials) {
  LibraryFiles files;
  files.write("library.mtl",
              "newmtl steel\nKd 0.6 0.6 0.6\nKs 0.5 0.5 0.5\nnewmtl glass\nKd 0.9 0.9 1\nd 0.2\n");
  // Groups are written as Steel_01, Glass, A but read back sorted, which is why the expected names
  // begin with A's entry.
  files.write("library.obj", "mtllib library.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                             "g Steel_01\nusemtl steel\nf 1 2 3\ng Glass\nusemtl glass\nf 1 2 3\ng "
                             "A\nusemtl steel\nf 3 2 1\n");
  struct Case {
    QByteArray text;
    std::vector<QString> expected; // groups come in name order
  };
  const Case cases[] = {
      {"Steel_01 ; Brushed steel\nGlass;Clear glass\nno semicolon\n",
       {"A", "Clear glass", "Brushed steel"}},
      {"a;b;c\nA\nSteel_01;x;y\n", {"A", "Glass", "Steel_01"}},
      {"A;B\nB;C\n", {"C", "Glass", "Steel_01"}},
  };
  for (const Case& c : cases) {
    MaterialLibrary library;
    // Each case loads anew and overwrites names.txt. Malformed lines are passed over and the read
    // still counts as successful.
    EXPECT_TRUE(library.initializeMaterialLibrary(files.qpath("library.obj"),
                                                  files.write("names.txt", c.text), {}));
    EXPECT_EQ(names(library), c.expected) << c.text.constData();
  }
}

/// The smallest manager: the library forwards are the interface's own.
class LibraryManager : public kalMaterialManagerInterface {
public:
  LibraryManager() : kalMaterialManagerInterface(nullptr, nullptr) {}
  void setDMInstanceMaterial(qzDMGeometricInstanceId, MaterialId) override {}
  bool changeMaterialFromMaterialLibrary(MaterialId, qz::qzMaterialState*, qz::qzTextureState*,
                                         int) override {
    return false;
  }
};

TEST(MaterialLibraryManager, ForwardsToItsLibrary) {
  LibraryFiles files;
  LibraryManager manager;
  const QString descriptions = files.write("names.txt", "B;Stone\n");
  EXPECT_TRUE(manager.initializeMaterialManager(files.qpath("library.qeb"), descriptions,
                                                QStringLiteral("unused")));
  // A reference to the manager's own library, so it shows the edits and the reload made below.
  const MaterialLibrary& library = manager.getMaterialLibrary();
  EXPECT_EQ(names(library), (std::vector<QString>{"A", "Stone", "Plain"}));
  manager.changeLibraryColor(2, Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(materialOf(library, 2)->getDiffuse(), Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
  manager.changeLibraryTiling(0, 7);
  EXPECT_EQ(library.getTilingValue(0), 7);
  // An index past what an int holds is no entry either.
  EXPECT_EQ(printed([&] { manager.changeLibraryColor(0xFFFFFFFFu, Wm4::ColorRGB(1, 1, 1)); }),
            kInvalid);
  manager.initializeOnEngine(nullptr); // no renderer: nothing to upload to
  // The descriptions are readable, but a failed scene load still makes the result false and
  // empties the library.
  EXPECT_FALSE(manager.initializeMaterialManager(files.qpath("missing.qeb"), descriptions, {}));
  EXPECT_EQ(library.getLibraryCount(), 0);
}

} // namespace
} // namespace kal
