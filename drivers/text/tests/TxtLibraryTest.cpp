// The library entry: what initialisation registers, the counted life cycle
// and the version record.

#include "qzIniDriver.h"
#include "qzMaterialDriver.h"
#include "qzQtTextFileDriver.h"

#include <qzTxtDrivers/qzTxtDriversInit.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks the library's registration by looking into the I/O manager's text, ini and material
// registries and counting drivers by their dynamic type. The tests share the one registration made
// by the global environment, so a test that takes the drivers out has to put them back before it
// ends. Ending the scene graph first cannot be undone that way and runs in a child process.
template <class Driver, class Registry> int countOf(const Registry& registry) {
  int count = 0;
  for (const auto* driver : registry.getAllDrivers())
    if (dynamic_cast<const Driver*>(driver)) ++count;
  return count;
}

// One snapshot of the registries: the counts by type show this library's drivers, the totals also
// show those that others registered.
struct Registered {
  int text, ini, material;
  std::size_t textTotal, iniTotal, materialTotal;
};

Registered registered() {
  const qz::qzIoManager& io = qz::qzIoManager::get();
  return {countOf<qz::qzQtTextFileDriver>(io.getTextFileManager()),
          countOf<qz::qzIniDriver>(io.getIniFileManager()),
          countOf<qz::qzMaterialDriver>(io.getMaterialManager()),
          io.getTextFileManager().getAllDrivers().size(),
          io.getIniFileManager().getAllDrivers().size(),
          io.getMaterialManager().getAllDrivers().size()};
}

TEST(TxtLibrary, OneDriverOfEachKindAppendedAfterTheSceneGraphsOwn) {
  const Registered now = registered();
  EXPECT_EQ(now.text, 1);
  EXPECT_EQ(now.ini, 1);
  EXPECT_EQ(now.material, 1);
  // The scene graph's fall-back text driver stays first, so ours is tried first.
  EXPECT_EQ(now.textTotal, 2u);
  // The totals say nothing about order; the last entry has to be this library's driver.
  EXPECT_NE(dynamic_cast<const qz::qzQtTextFileDriver*>(
                qz::qzIoManager::get().getTextFileManager().getAllDrivers().back()),
            nullptr);
  EXPECT_EQ(now.iniTotal, 1u);
  EXPECT_EQ(now.materialTotal, 1u);
}

TEST(TxtLibrary, OnlyTheLastOfNestedTerminationsRemovesTheDrivers) {
  // The count goes from 1 to 2 here, back to 1 at the next call, which must leave the drivers in
  // place, and to 0 at the second termination.
  qz::initializeQzTxtDrivers(); // the environment's was the first
  qz::terminateQzTxtDrivers();
  EXPECT_EQ(registered().text, 1);
  EXPECT_EQ(registered().ini, 1);
  EXPECT_EQ(registered().material, 1);

  qz::terminateQzTxtDrivers(); // the last one
  const Registered gone = registered();
  // Counts cannot be negative, so a sum of 0 means that each of the three is 0.
  EXPECT_EQ(gone.text + gone.ini + gone.material, 0);
  EXPECT_EQ(gone.textTotal, 1u);

  // This also restores the count to 1, which the environment's own termination at the end of the
  // run relies on.
  qz::initializeQzTxtDrivers(); // back for the other tests
  EXPECT_EQ(registered().text, 1);
}

// A program that ends the scene graph first: the registries are gone, the
// drivers are still deleted.
TEST(TxtLibraryDeathTest, TerminationAfterTheSceneGraphsEnds) {
  // The threadsafe style starts the test program anew for the child, so the environment is set up
  // there again and this process keeps its registries.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A crash in either termination ends the child by a signal instead of exit code 0 and fails the
  // test. The empty pattern accepts whatever is printed.
  EXPECT_EXIT(
      {
        qz::terminateQzSceneGraph();
        qz::terminateQzTxtDrivers();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(TxtLibrary, Version) {
  EXPECT_EQ(qzTxtDrivers::Version::GetMajor(), 3u);
  EXPECT_EQ(qzTxtDrivers::Version::GetMinor(), 0u);
  EXPECT_EQ(qzTxtDrivers::Version::GetRelease(), 0u);
  EXPECT_EQ(qzTxtDrivers::Version::GetRevision(), 30u);
  EXPECT_EQ(qzTxtDrivers::Version::GetYear(), 2026);
  EXPECT_EQ(qzTxtDrivers::Version::GetMonth(), 6);
  EXPECT_STREQ(qzTxtDrivers::Version::GetDescStringMajorMinor(true), "3.0");
  EXPECT_STREQ(qzTxtDrivers::Version::GetDescStringMajorMinorRelease(false), "3.0.0");
  EXPECT_STREQ(qzTxtDrivers::Version::GetDescStringMajorMinorReleaseRevision(), "3.0.0.30");
  EXPECT_STREQ(qzTxtDrivers::Version::GetDescStringMajorMinorReleaseRevisionDate(),
               "3.0.0.30 2026-6");
}

} // namespace
