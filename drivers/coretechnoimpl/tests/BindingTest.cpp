// The CAD library binds this implementation library from its own folder and
// the kit answers through the interface it obtains.

#include "CadFixtures.h"
#include "QzTestSupport.h"

#include <qzCoreTechno/qzCoreTechnoInit.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>
#include <qzCoreTechnoImplementation/qzCoreTechnoImplementationVersion.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Binding, CadLibraryLoadsTheImplementationAndItsKernelStarts) {
  qztest::ScopedTempDir folder;
  const std::string file = folder.file("root.stp");
  // Bound, used and unbound again several times: nothing of the unloaded
  // library (nor of Open CASCADE behind it) may be left running.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(qz::initializeCoreTechno(false));
    qzCt::qzCoreTechnoInterface* kit = qz::getCoreTechnoInterface();
    ASSERT_NE(kit, nullptr);
    if (round == 0) {
      ASSERT_TRUE(qzcttest::writeRootStep(file));
    }
    std::uint64_t main = 0;
    std::string error;
    EXPECT_EQ(kit->loadFile(file.c_str(), main, kit->getDefaultLoadFlags(), error), 0) << error;
    EXPECT_EQ(kit->getObjectKind(main), 6);
    EXPECT_FALSE(kit->saveModel(folder.file("copy.stp").c_str(), main));
    kit->unloadModel();
    qz::terminateCoreTechno();
    EXPECT_EQ(qz::getCoreTechnoInterface(), nullptr);
  }
}

TEST(Binding, VersionIsThreeZeroZeroThirtyOfJune2026) {
  using V = qzCoreTechnoImplementation::Version;
  EXPECT_EQ(V::GetMajor(), 3u);
  EXPECT_EQ(V::GetRevision(), 30u);
  EXPECT_EQ(V::GetYear(), 2026);
  EXPECT_EQ(V::GetMonth(), 6);
  EXPECT_EQ(std::string(V::GetDescStringMajorMinorReleaseRevision(true)), "3.0.0.30");
  EXPECT_EQ(std::string(V::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.30 2026-6");
}

} // namespace
