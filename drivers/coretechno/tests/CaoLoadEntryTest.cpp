// The driver's load entry over the scripted kit: load flags from options and
// extensions, failure codes, the empty assembly, units, tessellation
// settings, the sandbox copy and the default material.

#include "CaoDriverFixture.h"

#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <filesystem>
#include <fstream>

namespace qzcttest {
namespace {

namespace fs = std::filesystem;
using qz::qzMeshManager;

class CaoLoadEntryTest : public CaoDriverTest {
protected:
  /// A part holding one body of one triangle, placed under an assembly by
  /// an instance at (5, 0, 0).
  void scriptAssembly() {
    // Built from the inside out, because each object refers to the ids of those below it: face,
    // body, part, instance, assembly. After a load the scene reads assembly, placed part, body,
    // geometry.
    const u64 part = kit->component(kPart, "P", {kit->body({kit->fan(3)}, "B")});
    const u64 place = kit->instance(part, "P:1");
    kit->at(place).translation[0] = 5;
    kit->mainObject = kit->component(kAssembly, "A", {place});
  }
};

TEST_F(CaoLoadEntryTest, LoadFlagsFollowOptionsAndExtension) {
  struct Case {
    const char* path;
    bool xrefOption;
    bool hidden;
    bool metadata;
    bool annotations;
    // The whole flag word is compared, so a flag set without being asked for fails the case too.
    u32 expected;
  };
  const u32 base = ScriptedKit::kDefaultFlags;
  // All options are off in the first seven rows, so a reference flag there comes from the
  // extension alone: .STEP gets it, also in upper case, while .stp doesn't. A .catpart file gets
  // it only through the option, as the last two rows show.
  const Case cases[] = {
      {"/m/part.STEP", false, false, false, false, base | ScriptedKit::kXRefFlag},
      {"/m/part.stp", false, false, false, false, base},
      {"/m/a.jt", false, false, false, false, base | ScriptedKit::kXRefFlag},
      {"/m/a.igs", false, false, false, false, base | ScriptedKit::kXRefFlag},
      {"/m/a.3dxml", false, false, false, false, base | ScriptedKit::kXRefFlag},
      {"/m/a.x_t", false, false, false, false, base | ScriptedKit::kXRefFlag},
      {"/m/a.catpart", false, false, false, false, base},
      {"/m/a.catpart", true, true, true, true,
       base | ScriptedKit::kXRefFlag | ScriptedKit::kHiddenFlag | ScriptedKit::kMetadataFlag |
           ScriptedKit::kAnnotationsFlag},
  };
  // With this answer the load ends successfully without a main object, so no scene has to be
  // scripted to look at the flags.
  kit->loadAnswer = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    qz::qzVariant::qzVariantMapImpl options;
    options[qzMeshManager::sOptionLoadXRef] = c.xrefOption;
    options[qzMeshManager::sOptionLoadHiddenObjects] = c.hidden;
    options[qzMeshManager::sOptionLoadMetadata] = c.metadata;
    // Not a BOOL: the variant's conversion decides.
    options[qzMeshManager::sOptionLoadAnnotations] = std::string(c.annotations ? "true" : "false");
    ASSERT_TRUE(load(options, c.path));
    EXPECT_EQ(kit->loadedFlags, c.expected);
    EXPECT_EQ(kit->loadedPath, c.path);
  }
}

TEST_F(CaoLoadEntryTest, FailuresAnswerFalseWithTheirCode) {
  struct Case {
    const char* name;
    void (*script)(ScriptedKit&);
    std::int64_t code;
    std::string text;
  };
  // The codes follow the stages of a load: 2 for reading the file, 3 for the tessellation
  // settings, 4 for the object counts, 5 for parsing. Code 1, a missing interface, is checked
  // after the loop.
  const Case cases[] = {
      {"kit refuses", [](ScriptedKit& k) { k.loadAnswer = 1, k.loadError = "CT error code 3"; }, 2,
       "Fail to load file (CT error code 3)"},
      {"no tessellation parameters", [](ScriptedKit& k) { k.tessellationParametersFail = true; }, 3,
       "Fail to set tesselation parameters"},
      {"no object counts", [](ScriptedKit& k) { k.countsFail = true; }, 4, "Fail to retrieve object count"},
      {"main object unknown", [](ScriptedKit& k) { k.mainObject = 999; }, 5, "Fail to parse main object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reloaded interface gives each case a fresh kit with its counters at zero, so the single
    // unload expected below belongs to this case alone.
    qz::unloadCoreTechnoInterface();
    ASSERT_TRUE(qz::loadCoreTechnoInterface(QZCT_FAKE_SCRIPTED));
    // The pointer from before the reload no longer refers to the kit in use and must be fetched
    // again before anything is scripted.
    kit = ScriptedKit::current();
    scriptAssembly();
    // Runs after scriptAssembly(), which sets the main object; the last case replaces it with an
    // unknown id.
    c.script(*kit);
    // Stands for an object from an earlier load, which a failure must leave in the list.
    out.emplace_back(new qz::qzNode());
    qz::qzCatalog<qz::qzImage> images("images");
    // The errors are compared as a whole list, so those of the case before have to go first.
    driver.clearErrorMessages();
    EXPECT_FALSE(driver.loadMeshes(out, "/m/model.stp", nullptr, {}, images));
    EXPECT_EQ(errors(), (std::vector<qz::qzErrorMessage>{{c.code, -1, c.text}}));
    EXPECT_EQ(out.size(), 1u) << "objects loaded before stay, nothing is added";
    EXPECT_EQ(kit->unloads, 1);
    // A failed load must also let go of its session, or the next one would start from a stale
    // model.
    EXPECT_EQ(driver.mSession, nullptr);
    out.clear();
  }
  qz::unloadCoreTechnoInterface();
  EXPECT_FALSE(load());
  EXPECT_EQ(errors(), (std::vector<qz::qzErrorMessage>{{1, -1, "Missing CT interface"}}));
}

TEST_F(CaoLoadEntryTest, EmptyAssemblyGivesOneEmptyNode) {
  kit->loadAnswer = 2;
  // Answer 2 with this text is not an error: the caller gets a node without children and an empty
  // error list, and the model is unloaded as usual.
  kit->loadError = "CT Empty assembly";
  ASSERT_TRUE(load());
  ASSERT_EQ(out.size(), 1u);
  ASSERT_NE(topNode(), nullptr);
  EXPECT_EQ(topNode()->getNbChildren(), 0);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(kit->unloads, 1);
}

TEST_F(CaoLoadEntryTest, WorldUnitsAndUpdateOfEveryTopSpatial) {
  // A unit of 0 stands for none known: the load still succeeds, but no units metadata is attached.
  for (double unit : {0.001, 0.0}) {
    SCOPED_TRACE(unit);
    kit->objects.clear();
    scriptAssembly();
    kit->unit = unit;
    ASSERT_TRUE(load());
    ASSERT_EQ(out.size(), 1u);
    auto* root = topNode();
    // The top object becomes a qzScene and not a plain node.
    ASSERT_TRUE(root && root->IsExactly(qz::qzScene::TYPE));
    EXPECT_EQ(root->GetName(), "A");
    const auto* units = static_cast<const qz::qzWorldUnitsMetaData*>(root->getMetadata(2).get());
    if (unit == 0) {
      EXPECT_EQ(units, nullptr);
    } else {
      ASSERT_NE(units, nullptr);
      EXPECT_EQ(units->getValue(), unit);
    }
    // Updated: the placed part's world transformation is in force.
    ASSERT_EQ(root->getNbChildren(), 1);
    // The test itself never updates the scene, so a world position of (5, 0, 0) shows that the
    // load has done it.
    EXPECT_EQ(root->getChild(0)->getWorldTransform().GetTranslate(), Wm4::Vector3<float>(5, 0, 0));
  }
}

TEST_F(CaoLoadEntryTest, UnsetTessellationValuesComeFromTheKit) {
  scriptAssembly();
  // Only the sag is set by the caller. The length stays unset, so the load must take it from the
  // kit and store it in the driver.
  driver.setMaxFaceSag(0.1);
  ASSERT_TRUE(load());
  // The value handed to the kit is the caller's and not the kit's own.
  EXPECT_EQ(kit->changedSag, 0.1);
  EXPECT_EQ(driver.getMaxFaceSag(), 0.1);
  EXPECT_EQ(driver.getMaxFaceLength(), kit->kitLength);
  EXPECT_EQ(kit->changedTypes[0], 9);
  EXPECT_EQ(kit->changedTypes[1], 9);
  EXPECT_EQ(kit->changedTypes[2], 5);
  // Unsetting clears only the mark that the value is the caller's; the number stays until the next
  // load overwrites it with that of the kit.
  driver.unsetMaxFaceSag();
  EXPECT_EQ(driver.getMaxFaceSag(), 0.1) << "unset keeps the value until the next load";
  ASSERT_TRUE(load());
  EXPECT_EQ(driver.getMaxFaceSag(), kit->kitSag);
  EXPECT_EQ(kit->changedSag, kit->kitSag);
  // Taking over the kit's value doesn't count as setting it, so a later load asks the kit again.
  EXPECT_FALSE(driver.isMaxFaceSagSet());
}

TEST_F(CaoLoadEntryTest, SandboxCopyIsRemovedOnEveryPathButNeverTheCallersFile) {
  // The process id keeps test runs at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("cao-sandbox-" + std::to_string(::getpid()));
  const fs::path sandbox = folder / "sandbox";
  fs::create_directories(sandbox);
  const fs::path original = folder / "part.stp";
  std::ofstream(original) << "ISO-10303-21;";
  const fs::path alreadyThere = sandbox / "inside.stp";
  std::ofstream(alreadyThere) << "ISO-10303-21;";
  qz::qzVariant::qzVariantMapImpl options;
  options[qzMeshManager::sSandboxDirectoryUtf8] = sandbox.string();
  // The load ends as an empty assembly, so the files need no real content.
  kit->loadAnswer = 2;

  ASSERT_TRUE(load(options, original.string()));
  // The kit reads the copy in the sandbox. The copy is gone after the load, and the original
  // stays.
  EXPECT_EQ(kit->loadedPath, (sandbox / "part.stp").string());
  EXPECT_FALSE(fs::exists(sandbox / "part.stp"));
  EXPECT_TRUE(fs::exists(original));

  // A file already in the sandbox is read in place. Treating it as a copy would delete the
  // caller's file in the clean-up.
  ASSERT_TRUE(load(options, alreadyThere.string()));
  EXPECT_EQ(kit->loadedPath, alreadyThere.string());
  EXPECT_TRUE(fs::exists(alreadyThere)) << "the caller's own file is never removed";

  // From here on only the file system is checked, because the kit behind the pointer is gone.
  qz::unloadCoreTechnoInterface();
  EXPECT_FALSE(load(options, original.string()));
  EXPECT_FALSE(fs::exists(sandbox / "part.stp")) << "removed also without a kit";
  EXPECT_TRUE(fs::exists(original));
  fs::remove_all(folder);
}

TEST_F(CaoLoadEntryTest, FileAlreadyInTheSandboxIsKeptHoweverTheSandboxIsSpelt) {
  const fs::path folder = fs::temp_directory_path() / ("cao-sandbox-spelling-" + std::to_string(::getpid()));
  const fs::path sandbox = folder / "sandbox";
  fs::create_directories(sandbox);
  // Gives the sandbox a second name, so that comparing paths as text is not enough to see that the
  // file is already inside.
  fs::create_directory_symlink(sandbox, folder / "link");
  const fs::path inside = sandbox / "inside.stp";
  kit->loadAnswer = 2;
  // A trailing slash, a symbolic link and a trailing dot all name the same folder. Taking one for
  // a different folder would lead to a copy onto the file itself and then its removal.
  for (const std::string& spelling : {sandbox.string() + "/", (folder / "link").string(), sandbox.string() + "/."}) {
    SCOPED_TRACE(spelling);
    // Written anew in each pass, so a file lost under one spelling doesn't fail the next.
    std::ofstream(inside) << "ISO-10303-21;";
    qz::qzVariant::qzVariantMapImpl options;
    options[qzMeshManager::sSandboxDirectoryUtf8] = spelling;
    ASSERT_TRUE(load(options, inside.string()));
    EXPECT_TRUE(fs::exists(inside)) << "read as " << kit->loadedPath;
  }
  fs::remove_all(folder);
}

TEST_F(CaoLoadEntryTest, DefaultMaterialMayBeReplacedOrDropped) {
  qz::qzPointer<qz::qzMaterialState> first = driver.getDefaultMaterial();
  ASSERT_NE(first, nullptr);
  // One reference is held by the driver and one by this test.
  EXPECT_EQ(first->GetReferences(), 2);
  // Setting the material that is already set must leave the count balanced.
  driver.setDefaultMaterial(first.get());
  EXPECT_EQ(first->GetReferences(), 2);
  driver.setDefaultMaterial(nullptr);
  EXPECT_EQ(driver.getDefaultMaterial(), nullptr);
  // The driver has let go of its reference; only the one of this test is left.
  EXPECT_EQ(first->GetReferences(), 1);

  // Without one, a load uses a fresh default material.
  scriptAssembly();
  ASSERT_TRUE(load());
  // Walks down from the assembly to the placed part, its body and the body's first geometry.
  auto* body = static_cast<qz::qzNode*>(static_cast<qz::qzNode*>(topNode()->getChild(0))->getChild(0));
  auto* geometry = static_cast<qz::qzGeometry*>(body->getChild(0));
  ASSERT_NE(geometry->getMaterialState(), nullptr);
  EXPECT_EQ(geometry->getMaterialState()->getDiffuse(), Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
}

// The mesh manager hands STEP saves of geometry to a device here too: the
// save says why it fails.
TEST_F(CaoLoadEntryTest, ByteDeviceFormsAnswerFalse) {
  std::vector<char> bytes;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  qz::qzCatalog<qz::qzImage> images("images");
  // The load from a device answers false without an error message, while the save below explains
  // itself with code 0.
  EXPECT_FALSE(driver.loadMeshes(out, device, nullptr, {}, images));
  EXPECT_TRUE(errors().empty());
  EXPECT_FALSE(driver.saveMeshes(out, device, nullptr, {}, false));
  EXPECT_EQ(errors(), (std::vector<qz::qzErrorMessage>{
                          {0, -1, "The CAD kit writes files only: a save to a byte device is not available"}}));
  // The refused save must not leave a partial file in the device.
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(out.empty());
}

TEST_F(CaoLoadEntryTest, CancelStopsTheLoad) {
  scriptAssembly();
  // Already set before the load starts, so the load stops at the first point where it asks the
  // notifier.
  bool cancel = true;
  qz::qzProgressNotifier notifier(&cancel);
  qz::qzCatalog<qz::qzImage> images("images");
  EXPECT_FALSE(driver.loadMeshes(out, "/m/model.stp", &notifier, {}, images));
  // A cancel has no code of its own: it comes out as the same code 5 as a main object that can't
  // be parsed, and the model is still unloaded once.
  EXPECT_EQ(errors(), (std::vector<qz::qzErrorMessage>{{5, -1, "Fail to parse main object"}}));
  EXPECT_EQ(kit->unloads, 1);
}

} // namespace
} // namespace qzcttest
