// The loader over the fake modules built beside this test (see
// tests/modules/FakeModule.cpp): they stand in for the real step modules,
// which other deliverables build.

#include <MigrationEngine/MigrationEngineInit.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/ModuleLoader.h>
#include <MigrationEngine/ModuleLoaderPointer.h>

#include "QzLogCapture.h"

#include <qzSystem/qzDirUtils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kv::migration {
namespace {

// Gives each test an empty module folder and a notes file in which the fake modules record their
// initialisation, finalisation and step deletion. The notes show what happened inside a module and
// in what order, which the loader's own interface does not tell.
class ModuleLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/qzmigrationXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
    mNotes = mFolder + "/notes.txt";
    // Must be set before a module is loaded, since the modules take the path of the notes from the
    // environment.
    setenv("QZ_FAKE_MODULE_LOG", mNotes.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QZ_FAKE_MODULE_LOG");
    std::string error;
    qz::qzDirUtils::ClearFolderUtf8(mFolder, true, &error);
  }

  std::string copyModule(const std::string& variant, const std::string& name) {
    const std::string target = mFolder + "/" + name;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(qz::qzDirUtils::CopyFileUtf8(
        std::string(QZ_FAKE_MODULES_DIR) + "/FakeModule" + variant + ".mmp", target, true));
    return target;
  }
  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(mFolder + "/" + name) << text;
  }
  // Gives an empty string if no module has written anything.
  std::string notes() const {
    std::ifstream in(mNotes);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string mFolder;
  std::string mNotes;
};

TEST_F(ModuleLoaderTest, KeepsOnlyModulesThatBindCheckAndInitialise) {
  // Modules are taken in the order of their names, so the letter in front fixes the order of the
  // notes compared at the end.
  const std::string good = copyModule("Good", "a_good.mmp");
  const std::string lower = copyModule("LowerCaseId", "b_lower.mmp");
  const std::string nullId = copyModule("NullId", "c_null.mmp");
  const std::string missing = copyModule("MissingExport", "d_missing.mmp");
  const std::string initFails = copyModule("InitFails", "e_init.mmp");
  writeFile("f_garbage.mmp", "not a library");
  // A debug module would be refused if it were opened: it must not be.
  writeFile("g_debug.d.mmp", "not a library either");
  // A working module under another extension: the count of 1 below shows that it is not picked up.
  copyModule("Good", "h_good.so");

  qztest::LogCapture capture;
  {
    // The inner block destroys the loader before the notes are read, so that they include the
    // finalisation of the kept module. The capture outlives it.
    ModuleLoader loader;
    EXPECT_EQ(loader.loadModulesFromFolder(mFolder), 1u);
    ASSERT_EQ(loader.getModules().size(), 1u);
    EXPECT_EQ(loader.getModules()[0].mPath, good);
  }

  // The identifier must match to the letter: the same one in lower case is refused. A null
  // identifier is logged as empty text, hence the two spaces after got.
  const struct Case {
    std::string line;
    qz::qzLogType type;
  } expected[] = {
      {"Invalid migration module version, got {7ad18595-9ee6-4945-bc45-d3262499cddc} expect "
       "{7AD18595-9EE6-4945-BC45-D3262499CDDC} " + lower, qz::CRITICAL},
      {"Invalid migration module version, got  expect {7AD18595-9EE6-4945-BC45-D3262499CDDC} " +
           nullId, qz::CRITICAL},
      {"Fail to retrieve migration module entry points " + missing, qz::CRITICAL},
      {"Fail to initialize migration module " + initFails, qz::CRITICAL},
      {"Fail to load migration module " + mFolder + "/f_garbage.mmp", qz::CRITICAL},
      {"Migration : load 1 module(s) from folder " + mFolder, qz::INFO},
  };
  const auto lines = capture.lines();
  for (const Case& c : expected) {
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const auto& line) { return line.message == c.line; });
    ASSERT_NE(found, lines.end()) << c.line;
    EXPECT_EQ(found->type, c.type) << c.line;
  }
  // The text searched for also ends the name a_good.mmp, so a line naming the kept module would
  // fail here as well as one naming the debug module.
  for (const auto& line : lines) EXPECT_EQ(line.message.find("d.mmp"), std::string::npos);

  // The refused module was finalised after its failed initialisation; the
  // kept one when the loader went.
  EXPECT_EQ(notes(), "init Good\ninit InitFails\nfinalize InitFails\nfinalize Good\n");
}

TEST_F(ModuleLoaderTest, ModuleWhoseInitialisationThrowsIsRefusedAndTheRestLoad) {
  // Named to come first, so that the good module is reached only if the loader survives the
  // exception.
  const std::string throws = copyModule("InitThrows", "a_throws.mmp");
  const std::string good = copyModule("Good", "b_good.mmp");

  qztest::LogCapture capture;
  {
    ModuleLoader loader;
    EXPECT_EQ(loader.loadModulesFromFolder(mFolder), 1u);
    ASSERT_EQ(loader.getModules().size(), 1u);
    EXPECT_EQ(loader.getModules()[0].mPath, good);
  }
  const auto lines = capture.lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [&](const auto& line) {
                           return line.message == "Fail to initialize migration module " + throws &&
                                  line.type == qz::CRITICAL;
                         }),
            lines.end());
  // The refused module is finalised at once, before the next one is initialised.
  EXPECT_EQ(notes(), "init InitThrows\nfinalize InitThrows\ninit Good\nfinalize Good\n");
}

TEST_F(ModuleLoaderTest, LoaderDestroyedBeforeItsManagerKeepsTheStepCodeLoaded) {
  copyModule("Good", "good.mmp");
  auto loader = std::make_unique<ModuleLoader>();
  ASSERT_EQ(loader->loadModulesFromFolder(mFolder), 1u);
  std::unique_ptr<MigrationManager> manager;
  {
    // The mutex is shared by all loaders and is held from making the steps until the manager is
    // registered, so another thread that takes it cannot come in between. It is recursive, so
    // calls made here may lock it again.
    std::lock_guard<std::recursive_mutex> lock(ModuleLoader::sModuleLoaderMutex);
    std::vector<MigrationModuleInterface*> steps = loader->instanciateAllModules();
    ASSERT_EQ(steps.size(), 1u);
    manager = std::make_unique<MigrationManager>(nullptr, nullptr, steps, loader.get(),
                                                 VersionDescriptor::GetCurrentVersionDescriptor());
    // The manager already registered itself when it was made; adding it again does not count it
    // twice.
    loader->addManager(manager.get());
  }
  EXPECT_EQ(loader->getManagerCount(), 1u);

  qztest::LogCapture capture;
  // With a manager still registered, the loader logs the problem and leaves its modules loaded
  // instead of unloading code that the manager's steps need.
  loader.reset();
  EXPECT_EQ(capture.count("Migration, ModuleLoader unreleased resources !"), 1);
  // Deleting the manager now runs the step's destructor, which lives in the
  // module: it must still be there (asan would see freed code otherwise).
  manager.reset();
  // There is no finalize line: a module left loaded this way is not finalised.
  EXPECT_EQ(notes(), "init Good\ndelete-step Good\n");
}

TEST_F(ModuleLoaderTest, ManagersDeregisterSoTheLoaderReleasesItsModules) {
  copyModule("Good", "good.mmp");
  ModuleLoader loader;
  ASSERT_EQ(loader.loadModulesFromFolder(mFolder), 1u);
  {
    // Made in an inner block so that it is destroyed before the loader; its destructor removes it
    // from the loader's managers.
    MigrationManager manager(nullptr, nullptr, loader.instanciateAllModules(), &loader,
                             VersionDescriptor::GetCurrentVersionDescriptor());
    EXPECT_EQ(loader.getManagerCount(), 1u) << "a manager registers when it is made";
    loader.addManager(&manager);
    EXPECT_EQ(loader.getManagerCount(), 1u);
  }
  EXPECT_EQ(loader.getManagerCount(), 0u);
}

TEST(MigrationEngineInit, LoadsTheModulesBesideTheLibrary) {
  // The environment initialised the engine; the modules folder is the one
  // that holds the library itself, whatever the working folder is.
  const std::string folder = GetMigrationModulesFolderUtf8();
  EXPECT_TRUE(qz::qzDirUtils::FileExistsUtf8(folder + "/libMigrationEngine.so"));
  // The step modules of the tree are built into that folder: every one of
  // them is kept.
  std::size_t built = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const auto endsWith = [&](const std::string& tail) {
      // The length is tested first, since for a name shorter than the tail the unsigned
      // subtraction would wrap around.
      return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // A debug module ends in both tails and has to be excluded explicitly, as the loader skips it.
    if (endsWith(".mmp") && !endsWith(".d.mmp")) ++built;
  }
  // Held across the restart below: it keeps the old loader and its modules usable while a new
  // pointer made after termination is null.
  ModuleLoaderPointer pointer;
  ASSERT_FALSE(pointer.isNull());
  EXPECT_EQ(pointer->getModules().size(), built);

  // A pointer keeps its loader alive through termination; a new start makes
  // a new loader, loaded again from that folder.
  qztest::LogCapture capture;
  terminateMigrationEngine();
  EXPECT_TRUE(ModuleLoaderPointer().isNull());
  EXPECT_EQ(pointer->getModules().size(), built);
  // Starts the engine again for whatever runs later, and for the environment, which terminates it
  // at the end.
  initializeMigrationEngine();
  std::string line = "Migration : load ";
  line.append(std::to_string(built)).append(" module(s) from folder ").append(folder);
  // The capture began after the first start of the engine, so the single line is from the second
  // loading.
  EXPECT_EQ(capture.count(line), 1);
  EXPECT_NE(ModuleLoaderPointer().get(), nullptr);
}

} // namespace
} // namespace kv::migration
