// The library entry: what initialisation registers and in which order, the
// counted life cycle, the extensions the file driver answers and the
// version record.

#include "ImgTestSupport.h"
#include "qzDxtDriver.h"
#include "qzImageIODriver.h"
#include "qzImgCompressorDriver.h"

#include <qzImgDrivers/qzImgDriversInit.h>

#include <qzSystem/qzDirUtils.h>

#include <qzSceneGraph/qzSceneGraphInit.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The sizes are asserted, not just expected, because indexing a shorter list below would read past
// its end.
TEST(ImgLibrary, OneFileDriverAndTwoCompressorsDxtFirst) {
  const auto& files = qztest::images().getAllDrivers();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(dynamic_cast<const qz::qzImageIODriver*>(files[0]), nullptr);
  const auto& compressors = qztest::compressors().getAllDrivers();
  ASSERT_EQ(compressors.size(), 2u);
  EXPECT_NE(dynamic_cast<const qz::qzDxtDriver*>(compressors[0]), nullptr);
  EXPECT_NE(dynamic_cast<const qz::qzImgCompressorDriver*>(compressors[1]), nullptr);
}

// Counting from the environment's own call: two after the nested initialisation, one after the
// first termination, so the drivers stay, and zero after the second, which empties both
// registries.
TEST(ImgLibrary, OnlyTheLastOfNestedTerminationsRemovesTheDrivers) {
  qz::initializeQzImgDrivers(); // the environment's was the first
  qz::terminateQzImgDrivers();
  EXPECT_EQ(qztest::images().getAllDrivers().size(), 1u);
  EXPECT_EQ(qztest::compressors().getAllDrivers().size(), 2u);

  qz::terminateQzImgDrivers();
  EXPECT_TRUE(qztest::images().getAllDrivers().empty());
  EXPECT_TRUE(qztest::compressors().getAllDrivers().empty());

  // Brings the count back to one. Without it later tests would find empty registries, and the
  // environment's TearDown would have no initialisation left to match.
  qz::initializeQzImgDrivers(); // back for the other tests
  EXPECT_EQ(qztest::images().getAllDrivers().size(), 1u);
}

// A program that ends the scene graph first: the registries are gone, the
// drivers are still deleted.
TEST(ImgLibraryDeathTest, TerminationAfterTheSceneGraphsEnds) {
  // The threadsafe style starts the program anew for the child, which sets up the environment
  // again before it reaches the statement below. The parent's registries and count stay untouched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Code 0 is reached only if both terminations return; a crash ends the child by a signal and
  // fails the match. The empty pattern accepts whatever is printed.
  EXPECT_EXIT(
      {
        qz::terminateQzSceneGraph();
        qz::terminateQzImgDrivers();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ImgLibrary, ExtensionsTheFileDriverTakes) {
  struct Case {
    const char* path;
    bool taken;
  };
  // Case does not matter, but spelling does: tiff is taken and tif is not. A bare png without a
  // dot is refused, and so is a.png.txt, where png is not the last extension.
  const Case cases[] = {{"a.jpg", true}, {"a.jpeg", true},    {"a.png", true},  {"a.tiff", true},
                        {"a.PNG", true}, {"a.JpEg", true},    {"a.tif", false}, {"a.bmp", false},
                        {"png", false},  {"a.png.txt", false}};
  const qz::qzVariant::qzVariantMapImpl none;
  for (const Case& c : cases) {
    const std::string extension = qz::qzDirUtils::ExtractFileExtension(c.path);
    EXPECT_EQ(qztest::images().getFirstLoadDriver({nullptr, extension}, none) != nullptr, c.taken)
        << c.path;
    EXPECT_EQ(qztest::images().getFirstSaveDriver(extension, none) != nullptr, c.taken) << c.path;
  }
}

TEST(ImgLibrary, CompressorsChosenByFormat) {
  struct Case {
    qz::qzImage::FormatMode format;
    // An index into getAllDrivers(), so the table relies on the registration order checked by the
    // first test.
    int driver; // 0 DXT, 1 JPEG/PNG, -1 none
  };
  const Case cases[] = {{qz::qzImage::IT_DXT1, 0},   {qz::qzImage::IT_DXT1_ALPHA, 0},
                        {qz::qzImage::IT_DXT5, 0},   {qz::qzImage::IT_JPG, 1},
                        {qz::qzImage::IT_PNG, 1},    {qz::qzImage::IT_RGBA8888, -1},
                        {qz::qzImage::IT_RGB32F, -1}};
  const qz::qzVariant::qzVariantMapImpl none;
  const auto& all = qztest::compressors().getAllDrivers();
  for (const Case& c : cases) {
    const auto* load = qztest::compressors().getFirstLoadDriver(c.format, none);
    const auto* save = qztest::compressors().getFirstSaveDriver(c.format, none);
    EXPECT_EQ(load, save) << c.format;
    // The sign is tested before indexing, since -1 converted to size_t would be a huge index. For
    // such formats both lookups must return null.
    EXPECT_EQ(load, c.driver < 0 ? nullptr : all[std::size_t(c.driver)]) << c.format;
  }
}

TEST(ImgLibrary, Version) {
  EXPECT_EQ(qzImgDrivers::Version::GetMajor(), 3u);
  EXPECT_EQ(qzImgDrivers::Version::GetMinor(), 0u);
  EXPECT_EQ(qzImgDrivers::Version::GetRelease(), 0u);
  EXPECT_EQ(qzImgDrivers::Version::GetRevision(), 30u);
  EXPECT_EQ(qzImgDrivers::Version::GetYear(), 2026);
  EXPECT_EQ(qzImgDrivers::Version::GetMonth(), 6);
  EXPECT_STREQ(qzImgDrivers::Version::GetDescStringMajorMinor(true), "3.0");
  EXPECT_STREQ(qzImgDrivers::Version::GetDescStringMajorMinorRelease(), "3.0.0");
  EXPECT_STREQ(qzImgDrivers::Version::GetDescStringMajorMinorReleaseRevision(false), "3.0.0.30");
  // The month carries no leading zero: June 2026 reads 2026-6.
  EXPECT_STREQ(qzImgDrivers::Version::GetDescStringMajorMinorReleaseRevisionDate(),
               "3.0.0.30 2026-6");
}

} // namespace
