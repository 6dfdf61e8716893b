/*
 * Checks which core settings survive saving and loading, cloning and assignment. The two stream
 * tests send a settings object through roundTrip and compare the loaded object's getters with
 * literal values, while the last test works on objects in memory. The stream version decides which
 * fields travel, so it is set before sizes are measured and before anything is saved or loaded.
 */
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace qztest;
using qz::qzCoreSettings;
using qz::qzPointer;
using qz::qzStreamVersion;

// The loaded object comes back as a raw pointer taken from reader, so the caller passes the reader
// in and keeps it alive for as long as it reads the result. Null means that the load failed or did
// not give exactly one object.
qzCoreSettings* roundTrip(const qzCoreSettings& settings, qzStreamVersion version, qzBaseStream& reader) {
  qzBaseStream stream;
  stream.SetVersion(version);
  stream.InsertTopLevel(const_cast<qzCoreSettings*>(&settings));
  const std::string bytes = saveToString(stream);
  stream.RemoveAllToLevel();
  reader.SetVersion(version);
  if (!reader.Load(bytes.data(), bytes.size()) || reader.GetObjectCount() != 1) return nullptr;
  return static_cast<qzCoreSettings*>(reader.GetObjectAt(0));
}

TEST(CoreSettingsTest, DefaultsSurviveARoundTripExceptTheUnsavedCoreNumber) {
  ScopedRegistry registry;
  qzPointer<qzCoreSettings> settings(new qzCoreSettings());
  settings->setCoreNumber(16);
  qzBaseStream stream;
  stream.SetVersion(qzStreamVersion(6, 32));
  EXPECT_EQ(settings->GetDiskUsed(stream), settings->qzObject::GetDiskUsed(stream) + 81);
  stream.SetVersion(qzStreamVersion(5, 19));
  // The older version takes 81 - 73 = 8 bytes less. That fits the two shadow modes, which the next
  // test shows travelling in 5.20 but not in 5.19.
  EXPECT_EQ(settings->GetDiskUsed(stream), settings->qzObject::GetDiskUsed(stream) + 73);

  qzBaseStream reader;
  qzCoreSettings* loaded = roundTrip(*settings, qzStreamVersion(6, 32), reader);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getCoreNumber(), 2u);
  EXPECT_EQ(loaded->getMaxParticleNumber(), 100);
  EXPECT_FLOAT_EQ(loaded->getParticleSoftness(), 0.001f);
  EXPECT_EQ(loaded->getMultiresolutionFactor(), 1);
  EXPECT_TRUE(loaded->getBilinearFiltering());
  EXPECT_TRUE(loaded->getUseShadow());
  EXPECT_FALSE(loaded->getAAActivated());
  EXPECT_EQ(loaded->getTrianglesPerLeaf(), 5u);
  EXPECT_EQ(loaded->getShapeThresHold(), 30u);
  EXPECT_EQ(loaded->getHDViewport(), qzCoreSettings::tViewport(800, 600));
  EXPECT_EQ(loaded->getSDViewport(), qzCoreSettings::tViewport(320, 240));
  EXPECT_TRUE(loaded->getLightItems().empty());
}

TEST(CoreSettingsTest, ShadowModesTravelFromFiveTwenty) {
  ScopedRegistry registry;
  qzPointer<qzCoreSettings> settings(new qzCoreSettings());
  settings->setHDShadowMode(3);
  settings->setLDShadowMode(4);
  settings->addGlowingItem("glow");
  settings->addGlowingItem("glow");
  for (auto [minor, hd, ld] : {std::tuple{19, 0u, 0u}, {20, 3u, 4u}}) {
    qzBaseStream reader;
    qzCoreSettings* loaded = roundTrip(*settings, qzStreamVersion(5, minor), reader);
    ASSERT_NE(loaded, nullptr) << minor;
    EXPECT_EQ(loaded->getHDShadowMode(), hd) << minor;
    EXPECT_EQ(loaded->getLDShadowMode(), ld) << minor;
    // The items travel in both versions, and a name added twice stays in the list twice.
    EXPECT_EQ(loaded->getGlowingItems(), (std::vector<std::string>{"glow", "glow"}));
  }
}

TEST(CoreSettingsTest, CloneMakesDefaultsAndAssignmentKeepsSwitchesAndViewports) {
  qzCoreSettings source;
  source.setParticleNumber(7);
  source.setUseShadow(false);
  source.setHDViewport({1920, 1080});
  source.addLightItem({"key", 1, 2, 3, true});

  qz::qzRttiInterface* target = nullptr;
  // With a null target Clone creates the object itself, and the qzPointer below takes hold of it.
  // A target that already points to an object of another type is refused further down.
  ASSERT_TRUE(source.Clone(target));
  qzPointer<qzCoreSettings> clone(static_cast<qzCoreSettings*>(target));
  EXPECT_EQ(clone->getMaxParticleNumber(), 100);
  EXPECT_TRUE(clone->getLightItems().empty());
  EXPECT_TRUE(clone->Equals(&source));  // the settings fields are not compared
  qz::qzFloatArray array;
  qz::qzRttiInterface* foreign = &array;
  EXPECT_FALSE(source.Clone(foreign));

  *clone = source;
  // Assignment copies the particle number and the light items. The shadow switch and the viewport
  // set on source do not come across, so the clone still shows its defaults.
  EXPECT_EQ(clone->getMaxParticleNumber(), 7);
  EXPECT_EQ(clone->getLightItems().size(), 1u);
  EXPECT_TRUE(clone->getUseShadow());
  EXPECT_EQ(clone->getHDViewport(), qzCoreSettings::tViewport(800, 600));
}

} // namespace
