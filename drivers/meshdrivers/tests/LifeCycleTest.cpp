/*
 * Checks how the library's drivers enter and leave the global driver registry, and from which
 * resource folder the STEP schema is taken. Initialisation and termination are counted: the first
 * call registers, the matching last one removes, and calls in between change nothing. The registry
 * is shared by the whole process, so each test has to end with as many terminations as
 * initialisations; the fixture's destructor checks this by looking for a leftover STEP driver.
 * STEP depends on a schema that loads, while the other four drivers join in either case.
 */
#include "MeshDriversTestSupport.h"
#include "QzLogCapture.h"

#include <qzMeshDrivers/DxfDriver.h>
#include <qzMeshDrivers/StepMeshDriver.h>
#include <qzMeshDrivers/StlMeshDriver.h>
#include <qzMeshDrivers/SvgDriver.h>
#include <qzMeshDrivers/qzCompressedFileStreamMeshDriver.h>
#include <qzMeshDrivers/qzMeshDriversInit.h>
#include <qzMeshDrivers/qzMeshDriversVersion.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qz::step::StepMeshDriver;
using qztest::LogCapture;
using Folders = std::vector<std::string>;

// Returns a reference to the live registry, so each call sees its present state. Tests that
// compare sizes copy the number before they initialise the library.
const std::vector<qz::qzCoreMeshDriver*>& registered() {
  return qz::qzIoManager::edit().editMeshManager().getAllDrivers();
}

/// The registered STEP driver, or null.
const StepMeshDriver* stepDriver() {
  // The registry holds base class pointers from several libraries, so the type has to be tested at
  // run time.
  for (const qz::qzCoreMeshDriver* driver : registered()) {
    if (const auto* step = dynamic_cast<const StepMeshDriver*>(driver)) return step;
  }
  return nullptr;
}

/// A save through the driver of "step", as callers reach it.
bool savesStep() {
  const qz::qzCoreMeshDriver* driver = qz::qzIoManager::edit().editMeshManager().getFirstSaveDriver("step", {});
  if (driver == nullptr) return false;
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  // An empty tree is enough: the driver must still write a complete file, whose closing marker is
  // searched for below.
  qz::qzPointer<qz::qzObject> root(new qz::qzNode());
  return driver->saveMeshes({root}, device, nullptr, {}, false) &&
         bytes.find("END-ISO-10303-21;") != std::string::npos;
}

/// Resource folders: one without a schema, one with the shipped extract,
/// one with a schema that does not load, one with an empty schema file and
/// one whose schema holds no entity.
class LifeCycleTest : public ::testing::Test {
protected:
  // The folder "empty" gets no step subfolder at all, unlike "blank", whose schema file exists but
  // has no content. The text in "bad" fails to load because it defines the same entity twice.
  LifeCycleTest() {
    for (const char* folder : {"empty", "good/step", "bad/step", "blank/step", "prose/step"})
      std::filesystem::create_directories(mDir.file(folder));
    qztest::writeFile(mDir.file("good/step/ap242_1_36_mim_lf.exp"), qztest::readFile(QZ_MESHDRIVERS_SCHEMA));
    qztest::writeFile(mDir.file("bad/step/ap242_1_36_mim_lf.exp"), "ENTITY a; END_ENTITY; ENTITY a; END_ENTITY;");
    qztest::writeFile(mDir.file("blank/step/ap242_1_36_mim_lf.exp"), "");
    qztest::writeFile(mDir.file("prose/step/ap242_1_36_mim_lf.exp"), "(* a comment *) SCHEMA nothing; END_SCHEMA;");
  }
  // Runs after each test body. A missing termination would make the next test's initialisation a
  // later one, whose folders are ignored, so the mistake is reported where it was made.
  ~LifeCycleTest() override { EXPECT_EQ(stepDriver(), nullptr) << "a test left the library initialised"; }

  std::string empty() const { return mDir.file("empty"); }
  std::string good() const { return mDir.file("good"); }
  std::string bad() const { return mDir.file("bad"); }

  qztest::ScopedTempDir mDir;
};

TEST_F(LifeCycleTest, StepJoinsFromTheFirstFolderWhoseSchemaLoads) {
  // Taken while the library is not initialised; each round must bring the registry back to this
  // size.
  const std::size_t before = registered().size();
  const struct Case {
    const char* what;
    // Tried from the front until one schema loads. With {empty, good} the first has no file and
    // the second supplies the schema; with {good, bad} the faulty second folder does no harm.
    Folders folders;
    bool step;
    /// The warning when STEP is left out, or that of a schema skipped.
    std::string line;
  } cases[] = {
      {"no folder", {}, false, "Fail to init step support from \"\""},
      {"a folder without a schema", {empty()}, false, "Fail to init step support from \"" + empty() + "\""},
      {"the second folder has it", {empty(), good()}, true, ""},
      {"a schema that does not load makes the next folder be tried", {bad(), good()}, true, ""},
      {"an empty schema file is skipped", {mDir.file("blank"), good()}, true,
       "No ENTITY in express schema " + mDir.file("blank") + "/step/ap242_1_36_mim_lf.exp"},
      {"a schema without an entity is skipped", {mDir.file("prose"), good()}, true,
       "No ENTITY in express schema " + mDir.file("prose") + "/step/ap242_1_36_mim_lf.exp"},
      {"the first schema that loads wins", {good(), bad()}, true, ""},
      {"none loads: every folder is named", {empty(), bad()}, false,
       "Fail to init step support from \"" + empty() + "\",\"" + bad() + "\""},
      // The folder and the schema's path are joined as they are.
      {"a folder ending in a slash", {good() + "/"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    qz::initializeQzMeshDrivers(c.folders);
    EXPECT_EQ(stepDriver() != nullptr, c.step);
    // Being registered is not enough: the driver must also be found by its extension and produce a
    // file.
    EXPECT_EQ(savesStep(), c.step);
    if (c.step) {
      // Registered behind the drivers of the libraries initialised before.
      ASSERT_GT(registered().size(), before);
      EXPECT_EQ(registered().back(), stepDriver());
      // A folder passed over on the way to a good one may log its own warning, but not the one
      // that says STEP is missing.
      EXPECT_FALSE(log.has(qz::WARNING, "", "Fail to init step support"));
      if (!c.line.empty()) EXPECT_TRUE(log.has(qz::WARNING, "", c.line));
    } else {
      EXPECT_EQ(log.count(c.line), 1);
      EXPECT_TRUE(log.has(qz::WARNING, "", c.line));
    }
    // Needed in each round, because only a first initialisation looks at its folders.
    qz::terminateQzMeshDrivers();
    EXPECT_EQ(registered().size(), before);
  }
}

/// What each registered driver of this library is, in registry order.
std::vector<std::string> libraryDrivers() {
  // Drivers that match none of the five types are skipped, so those of other libraries do not
  // disturb the comparison of the order.
  std::vector<std::string> kinds;
  for (const qz::qzCoreMeshDriver* driver : registered()) {
    if (dynamic_cast<const qz::qzCompressedFileStreamMeshDriver*>(driver)) kinds.push_back("qez");
    else if (dynamic_cast<const qz::StlMeshDriver*>(driver)) kinds.push_back("stl");
    else if (dynamic_cast<const qz::SvgDriver*>(driver)) kinds.push_back("svg");
    else if (dynamic_cast<const qz::DxfDriver*>(driver)) kinds.push_back("dxf");
    else if (dynamic_cast<const StepMeshDriver*>(driver)) kinds.push_back("step");
  }
  return kinds;
}

TEST_F(LifeCycleTest, TheDriversJoinTheRegistryInOrderAndAnswerTheirExtensions) {
  const std::size_t before = registered().size();
  // Without a folder four drivers join, with the good one five. STEP comes last, so its absence
  // does not shift the others.
  for (const bool step : {false, true}) {
    SCOPED_TRACE(step);
    LogCapture log;
    qz::initializeQzMeshDrivers(step ? Folders{good()} : Folders{});
    std::vector<std::string> expected{"qez", "stl", "svg", "dxf"};
    if (step) expected.push_back("step");
    EXPECT_EQ(libraryDrivers(), expected);
    EXPECT_EQ(registered().size(), before + expected.size());
    qz::qzMeshManager& meshes = qz::qzIoManager::edit().editMeshManager();
    for (const char* extension : {"qez", "stl", "svg", "dxf"}) {
      const qz::qzCoreMeshDriver* driver = meshes.getFirstSaveDriver(extension, {});
      ASSERT_NE(driver, nullptr) << extension;
      // Any driver may answer for an extension first; what counts is that the one returned lists
      // it as its own.
      EXPECT_TRUE(driver->getSaveExtensions().count(extension)) << extension;
    }
    qz::terminateQzMeshDrivers();
    EXPECT_EQ(registered().size(), before);
  }
}

TEST_F(LifeCycleTest, OnlyTheFirstInitialisationAndTheLastTerminationWork) {
  qz::initializeQzMeshDrivers(Folders{good()});
  const StepMeshDriver* step = stepDriver();
  ASSERT_NE(step, nullptr);
  const std::size_t count = registered().size();

  // Other folders later change nothing, not even the schema's source.
  qz::initializeQzMeshDrivers(Folders{bad()});
  // The overload for a single folder takes part in the same count, so this is the third
  // initialisation.
  qz::initializeQzMeshDrivers(empty());
  EXPECT_EQ(stepDriver(), step);
  EXPECT_EQ(registered().size(), count);

  // Three initialisations need three terminations. After these two the count is still one, so the
  // same driver object must be there and still able to save; the third removes it.
  qz::terminateQzMeshDrivers();
  qz::terminateQzMeshDrivers();
  EXPECT_EQ(stepDriver(), step);
  EXPECT_TRUE(savesStep());
  qz::terminateQzMeshDrivers();
  EXPECT_EQ(stepDriver(), nullptr);

  // A new first initialisation searches the folders again.
  LogCapture log;
  // The good folder of the earlier round must not be remembered: with only the empty one given,
  // STEP stays out.
  qz::initializeQzMeshDrivers(Folders{empty()});
  EXPECT_EQ(stepDriver(), nullptr);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to init step support from"));
  qz::terminateQzMeshDrivers();
}

TEST_F(LifeCycleTest, ARelativeFolderBelongsToTheProgram) {
  // The build copies the schema into bin/resources/, beside this program;
  // the working folder is elsewhere.
  char before[PATH_MAX];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  // The temporary folder has no "resources" inside, so a lookup from the working folder would find
  // nothing. STEP can only join below if the path is resolved from the program's own place.
  ASSERT_EQ(::chdir(mDir.path().c_str()), 0);
  qz::initializeQzMeshDrivers("resources/");
  EXPECT_NE(stepDriver(), nullptr);
  qz::terminateQzMeshDrivers();
  qz::initializeQzMeshDrivers("./resources");
  EXPECT_NE(stepDriver(), nullptr);
  qz::terminateQzMeshDrivers();
  // The working folder belongs to the whole process, and the temporary one goes away with the
  // fixture, so later tests need the old one back.
  ASSERT_EQ(::chdir(before), 0);
}

TEST(MeshDriversVersionTest, IsThreeZeroZeroThirtyOfJune2026) {
  using qzMeshDrivers::Version;
  EXPECT_EQ(Version::GetMajor(), 3u);
  EXPECT_EQ(Version::GetMinor(), 0u);
  EXPECT_EQ(Version::GetRelease(), 0u);
  EXPECT_EQ(Version::GetRevision(), 30u);
  EXPECT_EQ(Version::GetYear(), 2026);
  EXPECT_EQ(Version::GetMonth(), 6);
  // Wrapping the results in std::string compares their text, even where a getter returns a
  // character pointer. The last form appends year and month, the month without a leading zero.
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinor(true)), "3.0");
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinorRelease(false)), "3.0.0");
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(true)), "3.0.0.30");
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.30 2026-6");
}

} // namespace
