// The library's life cycle and the driver's own behaviour: extensions,
// settings, a load that cannot open its file, the save path's argument
// checks and what a failed save leaves, and the structural copy.

#include "ExportTestSupport.h"

#include <qzFBX/qzFBXInit.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSystem/qzSystemUtils.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace fbxexport;

namespace {

bool sdkRecorded() { return qz::qzSystemUtils::GetThirdPartyLibVersionInfo().contains("FbxSdk"); }

// Null while no driver that saves "fbx" is registered, so the tests read the library's
// registration state from it.
const qz::qzCoreMeshDriver* registeredFbxDriver() {
  const qz::qzMeshManager& manager = qz::qzIoManager::get().getMeshManager();
  return manager.getFirstSaveDriver("fbx", {});
}

// The using-declarations make the two inherited methods public here, so that a test can call them
// directly instead of through a save.
class CopyingDriver : public qz::qzFBXMeshDriver {
public:
  using qz::qzFBXMeshDriver::copyNode;
  using qz::qzFBXMeshDriver::instanciateComponent;
};

} // namespace

// Walks the count up to two and back to zero. The driver and the SDK record have to survive the
// first terminate and go with the second. It needs a library that nothing else has left
// initialised, which the first assertion checks.
TEST(FbxLibrary, CountsInitialisationsAndRecordsTheSdkWhileInitialised) {
  ASSERT_EQ(registeredFbxDriver(), nullptr);
  EXPECT_TRUE(qz::initializeFBXLibrary());
  EXPECT_TRUE(qz::initializeFBXLibrary());
  const qz::qzCoreMeshDriver* driver = registeredFbxDriver();
  ASSERT_NE(driver, nullptr);
  EXPECT_NE(dynamic_cast<const qz::qzFBXMeshDriver*>(driver), nullptr);
  EXPECT_EQ(qz::qzSystemUtils::GetThirdPartyLibVersionInfo().find("FbxSdk")->second.toString(),
            "2019.5 Release (0)");

  qz::terminateFBXLibrary();
  // The same pointer as before: the first terminate leaves the registered driver alone and does
  // not replace it by a new one.
  EXPECT_EQ(registeredFbxDriver(), driver);
  EXPECT_TRUE(sdkRecorded());
  qz::terminateFBXLibrary();
  EXPECT_EQ(registeredFbxDriver(), nullptr);
  EXPECT_FALSE(sdkRecorded());
}

TEST(FbxLibrary, VersionRecord) {
  EXPECT_EQ(qzFBX::Version::GetMajor(), 3u);
  EXPECT_EQ(qzFBX::Version::GetRevision(), 30u);
  EXPECT_STREQ(qzFBX::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
}

TEST(FbxDriver, AnswersExactlyItsExtensions) {
  const qz::qzFBXMeshDriver driver;
  struct Case {
    const char* extension;
    int load;
    int save;
  };
  // Each row gives the extension, then the numbers expected from canLoad and canSave. "3ds" can be
  // loaded but not saved, and "FBX" gets 0 for both because the driver itself compares case as
  // given.
  const Case cases[] = {{"fbx", 2, 2}, {"dae", 2, 2}, {"3ds", 2, 0}, {"FBX", 0, 0}, {"obj", 0, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(int(driver.canLoad({nullptr, c.extension}, {})), c.load) << c.extension;
    EXPECT_EQ(int(driver.canSave(c.extension, {})), c.save) << c.extension;
  }
}

// The driver answers 0 for "FBX", so a save and a load that succeed under that extension show that
// the manager changes the case before it asks. The file keeps its upper-case name on disk.
TEST(FbxDriver, TheMeshManagerLowersAnUpperCaseExtension) {
  qztest::ScopedTempDir dir;
  // Initialising registers the driver with the manager; without it the manager would have no
  // driver for this file. The terminate at the end balances it.
  ASSERT_TRUE(qz::initializeFBXLibrary());
  const qz::qzMeshManager& manager = qz::qzIoManager::get().getMeshManager();
  const auto root = makeNode("Root", {triangle("Part").get()});
  EXPECT_TRUE(manager.saveMesh(qz::qzPointer<qz::qzObject>(root.get()), dir.file("UPPER.FBX"), nullptr, {}, false));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("UPPER.FBX")));
  // The load reaches the driver too.
  tObjects loaded;
  std::vector<qz::qzErrorMessage> messages;
  EXPECT_TRUE(manager.loadMeshes(loaded, dir.file("UPPER.FBX"), nullptr, {}, nullptr, &messages));
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_TRUE(messages.empty());
  qz::terminateFBXLibrary();
}

TEST(FbxDriver, AFileThatCannotBeOpenedGivesOneEmptyMessageAndLeavesTheMediaFolderEmpty) {
  qztest::ScopedTempDir dir;
  qz::qzFBXMeshDriver driver;
  driver.setUtf8MediaFolder(dir.file("media"));
  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  EXPECT_FALSE(driver.loadMeshes(out, dir.file("any.fbx"), nullptr, {}, images));
  std::vector<qz::qzErrorMessage> messages;
  driver.getLastErrorsAndWarnings(messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].mCode, -1);
  EXPECT_EQ(messages[0].mLine, -1);
  EXPECT_EQ(messages[0].mMessage, "");
  // The media folder is made even though the load fails, but nothing is left in it.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("media")));
  EXPECT_TRUE(filesIn(dir.file("media")).empty());
  EXPECT_TRUE(out.empty());

  // A cancelled load records nothing.
  RecordingNotifier cancelled(0);
  // The vector still holds the message of the first load, so finding it empty afterwards also
  // shows that the driver replaces its contents rather than appending to them.
  EXPECT_FALSE(driver.loadMeshes(out, dir.file("any.fbx"), &cancelled, {}, images));
  driver.getLastErrorsAndWarnings(messages);
  EXPECT_TRUE(messages.empty());
}

TEST(FbxDriver, SettingsKeepWhatTheyAreGiven) {
  qz::qzFBXMeshDriver driver;
  ASSERT_NE(driver.getDefaultMaterial(), nullptr);
  const qz::qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
  driver.setDefaultMaterial(material.get());
  EXPECT_EQ(driver.getDefaultMaterial(), material.get());
  // One reference is the test's own pointer and the other is the driver's. Setting null below
  // gives the driver's back, which leaves 1.
  EXPECT_EQ(material->GetReferences(), 2);
  driver.setDefaultMaterial(nullptr);
  EXPECT_EQ(driver.getDefaultMaterial(), nullptr);
  EXPECT_EQ(material->GetReferences(), 1);

  driver.setUtf8MediaFolder("media");
  // Feeds the getter's result straight back into the setter, so the setter must cope with being
  // handed its own value.
  driver.setUtf8MediaFolder(driver.getUtf8MediaFolder());
  EXPECT_EQ(driver.getUtf8MediaFolder(), "media");
  driver.setUtf8OutOfCoreFolder("ooc");
  EXPECT_EQ(driver.getUtf8OutOfCoreFolder(), "ooc");
  EXPECT_FALSE(driver.usesOutOfCore());
  driver.setUseOutOfCore(true);
  EXPECT_TRUE(driver.usesOutOfCore());
}

TEST(FbxDriver, SaveRefusesWhatItCannotWriteAndWritesNothing) {
  qztest::ScopedTempDir dir;
  const qz::qzFBXMeshDriver driver;
  const auto root = makeNode("Root", {triangle("Part").get()});
  const std::string path = dir.file("out.fbx");

  testing::internal::CaptureStdout();
  // The last argument asks for appending, which is refused with a line on standard output; hence
  // the capture around the call.
  EXPECT_FALSE(save(driver, root.get(), path, nullptr, true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "qzFBXMeshDriver::saveMeshes : appending is not supported\n");

  EXPECT_FALSE(driver.saveMeshes({}, path, nullptr, {}, false));
  // Exactly one root is accepted: the empty list above fails, and so do two entries, even when
  // both are the same object.
  EXPECT_FALSE(driver.saveMeshes({root.get(), root.get()}, path, nullptr, {}, false));
  const qz::qzPointer<qz::qzMaterialState> notSpatial = new qz::qzMaterialState();
  EXPECT_FALSE(driver.saveMeshes({notSpatial.get()}, path, nullptr, {}, false));
  // Checked once after all four refusals, so none of them may have created even an empty file.
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(FbxDriver, FailedSavesLeaveNoFileOfTheirOwnAndKeepOthers) {
  qztest::ScopedTempDir dir;
  const qz::qzFBXMeshDriver driver;
  // The texture gives the save an image file to write besides the scene, so the clean-up has more
  // than one file to remove.
  const auto textured = triangle("Textured", {.textureCoordinates = true});
  textured->setTextureState(makeTextures({makeImage("tex").get()}).get(), true);
  const auto root = makeNode("Root", {triangle("Part").get(), textured.get()});

  // Cancelled before, during the conversion, and while the file is written;
  // the texture files go too.
  for (int cancelAfter : {0, 1, 3, 6}) {
    // A larger number lets the save get further before it is cancelled. Each round starts from an
    // empty folder, because the check at the end of the round before demands it.
    RecordingNotifier notifier(cancelAfter);
    EXPECT_FALSE(save(driver, root.get(), dir.file("cancelled.fbx"), &notifier)) << cancelAfter;
    EXPECT_TRUE(filesIn(dir.path()).empty()) << cancelAfter;
  }
  // A folder that does not exist.
  EXPECT_FALSE(save(driver, root.get(), dir.file("missing/out.fbx")));
  EXPECT_TRUE(filesIn(dir.path()).empty());

  // A file there before keeps its bytes when the save fails before it
  // writes: cancelled at once, or unable to open the file.
  qztest::writeFile(dir.file("kept.fbx"), "the user's file");
  RecordingNotifier early(0);
  EXPECT_FALSE(save(driver, root.get(), dir.file("kept.fbx"), &early));
  EXPECT_EQ(qztest::readFile(dir.file("kept.fbx")), "the user's file");
  ASSERT_EQ(::chmod(dir.file("kept.fbx").c_str(), 0444), 0);
  // The superuser may write to a file despite mode 0444, so the save would not fail there and the
  // check is left out.
  if (::geteuid() != 0) {
    EXPECT_FALSE(save(driver, root.get(), dir.file("kept.fbx")));
    EXPECT_EQ(qztest::readFile(dir.file("kept.fbx")), "the user's file");
  }
  // Makes the file writable again, so that the next save gets past opening it and is stopped by
  // the cancel instead.
  ASSERT_EQ(::chmod(dir.file("kept.fbx").c_str(), 0644), 0);
  // A cancel while the file is written removes what was written.
  RecordingNotifier late(7);
  // Unlike the early cancel, this one comes after the old contents have been given up, so no file
  // may remain rather than a partial one.
  EXPECT_FALSE(save(driver, root.get(), dir.file("kept.fbx"), &late));
  EXPECT_FALSE(std::filesystem::exists(dir.file("kept.fbx")));

  // A write that fails at the end through a link to a full device: false,
  // and the device stays.
  std::filesystem::create_symlink("/dev/full", dir.file("full.fbx"));
  // Opening /dev/full succeeds and writes to it fail for lack of space, so the error shows only
  // when the bytes are really written out.
  EXPECT_FALSE(save(driver, root.get(), dir.file("full.fbx")));
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(FbxDriver, SaveIntoAClosedFolderFails) {
  qztest::ScopedTempDir dir;
  const std::string closed = dir.file("closed");
  ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
  const qz::qzFBXMeshDriver driver;
  const auto root = makeNode("Root", {triangle("Part").get()});
  // The lambda returns true when the save fails, which is the outcome wanted here.
  qztest::ExpectInClosedFolder(dir, closed, [&] { return !save(driver, root.get(), closed + "/out.fbx"); });
  EXPECT_TRUE(filesIn(closed).empty());
}

TEST(FbxDriver, NullDefaultMaterialMeansAFreshOne) {
  qztest::ScopedTempDir dir;
  qz::qzFBXMeshDriver driver;
  driver.setDefaultMaterial(nullptr);
  const auto root = makeNode("Root", {triangle("Part").get()});
  ASSERT_TRUE(save(driver, root.get(), dir.file("out.fbx")));
  const Imported imported = importFile(dir.file("out.fbx"));
  ASSERT_TRUE(imported.scene);
  // The triangle is given no material and the driver has no default, yet the file holds one Phong
  // material, with 0.8 as the first diffuse component.
  ASSERT_EQ(imported.count(FbxSurfacePhong::ClassId), 1);
  const auto* phong = static_cast<FbxSurfacePhong*>(imported.member(FbxSurfacePhong::ClassId, 0));
  EXPECT_NEAR(phong->Diffuse.Get()[0], 0.8, 1e-6);
}

// The copy has new nodes and geometries but points to the same vertex and index buffers, and
// carries no material or texture state.
TEST(FbxDriver, CopyNodeSharesBuffersAndDropsStates) {
  const CopyingDriver driver;
  const auto first = triangle("First");
  // Both states are set on the source so that finding null in the copy means they were dropped,
  // not that they were never there.
  first->setMaterialState(new qz::qzMaterialState(), true);
  first->setTextureState(makeTextures({makeImage("tex").get()}).get(), true);
  const auto root = makeNode("Root", {first.get()});
  // Three slots with only 0 and 2 filled: the copy must keep the empty slot 1 as null and not move
  // the third child up.
  root->setNbChildren(3);
  root->replaceChildAt(2, triangle("Third").get());
  const qz::qzPointer<qz::qzSpatial> copy = driver.copyNode(root.get());
  ASSERT_TRUE(copy);
  // Guards the static_cast below, which checks nothing itself.
  ASSERT_TRUE(copy->IsDerived(qz::qzNode::TYPE));
  auto* node = static_cast<qz::qzNode*>(copy.get());
  ASSERT_EQ(node->getNbChildren(), 3);
  EXPECT_EQ(node->getChild(1), nullptr);
  for (int i : {0, 2}) {
    auto* geometry = static_cast<qz::qzGeometry*>(node->getChild(i));
    auto* source = static_cast<qz::qzGeometry*>(root->getChild(i));
    ASSERT_NE(geometry, nullptr);
    EXPECT_NE(geometry, source);
    EXPECT_EQ(geometry->getVertexBuffer().get(), source->getVertexBuffer().get());
    EXPECT_EQ(geometry->getIndexBuffer().get(), source->getIndexBuffer().get());
    EXPECT_EQ(geometry->getMaterialState(), nullptr);
    EXPECT_EQ(geometry->getTextureState(), nullptr);
  }
  // A null component gives null back.
  EXPECT_EQ(driver.instanciateComponent(nullptr), nullptr);
}
