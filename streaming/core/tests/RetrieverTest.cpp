/*
 * Checks three things: a device that reads from borrowed bytes, the value types for the
 * retriever's cache budgets, and the extraction of one spatial object from a container buffer. The
 * extraction tests go through TestRetriever::extract, which is given a mesh driver, the container
 * bytes, an output pointer and two normal formats. Synthetic containers supply good input. Failing
 * input is made by swapping the driver, the bytes or the object count, or by cutting the container
 * short. The result code, the output pointer and the debug log line are then checked together.
 */
#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "SynthBuildFiles.h"
#include "TestRetriever.h"

#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzSpatial.h>

#include <gtest/gtest.h>

namespace {

using Retriever = ofLoader::GeometricDataRetrieverInterface;
using of::ofBuildProperties;
using qz::qzIoDevice;
using qztest::LogCapture;

/// A driver whose load succeeds with no object: the container-stream driver
/// refuses empty containers, so only such a driver reaches that case.
struct NothingDriver : qz::qzCoreMeshDriver {
  // Reports success without touching the object list, so the caller sees a finished load with zero
  // objects.
  bool loadMeshes(tObjects&, qzIoDevice&, qz::qzProgressNotifierInterface*, const qz::qzVariant::qzVariantMapImpl&,
                  qz::qzCatalog<qz::qzImage>&) const override {
    return true;
  }
  bool loadMeshes(tObjects&, const std::string&, qz::qzProgressNotifierInterface*,
                  const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const override {
    return true;
  }
  bool saveMeshes(const tObjects&, qzIoDevice&, qz::qzProgressNotifierInterface*, const qz::qzVariant::qzVariantMapImpl&,
                  bool) const override {
    return false;
  }
  bool saveMeshes(const tObjects&, const std::string&, qz::qzProgressNotifierInterface*,
                  const qz::qzVariant::qzVariantMapImpl&, bool) const override {
    return false;
  }
};

} // namespace

TEST(ReadOnlyByteDevice, ReadsSeeksAndRefusesWrites) {
  const char bytes[] = {'a', 'b', 'c', 'd'};
  {
    qz::qzIoDeviceByteContainerReadOnly device(bytes, 4);
    // Zero-filled and larger than the input, so the four bytes read are followed by a terminator
    // and compare as a string.
    char out[10] = {};
    EXPECT_EQ(device.readBytes(out, 10), 4u);
    EXPECT_EQ(std::string(out), "abcd");
    EXPECT_TRUE(device.atEnd());
    // Reading at the end yields 0 bytes but leaves the device good: running out of data is not an
    // error.
    EXPECT_EQ(device.readBytes(out, 1), 0u);
    EXPECT_TRUE(device.good());
  }
  {
    // Lent in place, moving the position as a read does; nothing at the end.
    qz::qzIoDeviceByteContainerReadOnly device(bytes, 4);
    // The lent pointer must point into the caller's own array, so the array has to outlive every
    // use of it.
    const char* lent = nullptr;
    EXPECT_EQ(device.lendBytes(lent, 3), 3u);
    EXPECT_EQ(lent, bytes);
    // A request for zero bytes nulls the pointer even though one byte is still unread.
    EXPECT_EQ(device.lendBytes(lent, 0), 0u);
    EXPECT_EQ(lent, nullptr);
    // Five bytes are asked for with one left, so the loan is shortened to the last byte, at bytes
    // + 3.
    EXPECT_EQ(device.lendBytes(lent, 5), 1u);
    EXPECT_EQ(lent, bytes + 3);
    EXPECT_EQ(device.lendBytes(lent, 1), 0u);
    EXPECT_EQ(lent, nullptr);
    EXPECT_TRUE(device.atEnd() && device.good());
  }
  struct Case {
    std::int64_t offset;
    qzIoDevice::SeekStart start;
    std::uint64_t position;
    bool good;
  };
  // Each seek starts from position 1 in a 4-byte device. FROM_END counts backwards, so 1 gives 4 -
  // 1 = 3 and -2 would give 6, which is clamped to 4 and reported as failed. The INT64 extremes
  // would overflow plain signed arithmetic and must still clamp to 4. An unknown start leaves the
  // position at 1.
  const Case cases[] = {
      {5, qzIoDevice::FROM_BEGIN, 4, false},  {1, qzIoDevice::FROM_END, 3, true},
      {-1, qzIoDevice::FROM_BEGIN, 0, false}, {2, qzIoDevice::FROM_CURRENT, 3, true},
      {-2, qzIoDevice::FROM_END, 4, false},   {INT64_MIN, qzIoDevice::FROM_END, 4, false},
      {INT64_MAX, qzIoDevice::FROM_CURRENT, 4, false}, {0, qzIoDevice::SeekStart(7), 1, false},
  };
  for (const Case& c : cases) {
    qz::qzIoDeviceByteContainerReadOnly device(bytes, 4);
    char one = 0;
    // Moves the position off zero, so that a seek relative to the current position differs from
    // one relative to the beginning.
    device.readBytes(&one, 1);
    EXPECT_EQ(device.seekg(c.offset, c.start), c.good) << c.offset << " from " << c.start;
    EXPECT_EQ(device.tellg(), c.position) << c.offset << " from " << c.start;
  }
  qz::qzIoDeviceByteContainerReadOnly device(bytes, 4);
  LogCapture log;
  EXPECT_EQ(device.writeBytes("x", 1), 0u);
  EXPECT_FALSE(device.seekp(0, qzIoDevice::FROM_BEGIN));
  EXPECT_EQ(device.tellp(), 0u);
  EXPECT_TRUE(device.hasError());
  // One line per refused call; asking hasError adds none.
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0].message, "qzIoDeviceByteContainerReadOnly writeBytes is not supported");
  EXPECT_EQ(log.lines()[1].message, "qzIoDeviceByteContainerReadOnly seekp is not supported");
  EXPECT_EQ(log.lines()[2].message, "qzIoDeviceByteContainerReadOnly tellp is not supported");
}

TEST(RetrieverValues, SettingsCompareBothBudgetsAndStatsStartEmpty) {
  const ofLoader::GeometricDataRetrieverSettings defaults;
  EXPECT_EQ(defaults.mMaxDiskCacheSize, 1u);
  EXPECT_EQ(defaults.mMaxMemoryCacheSize, 1u);
  // Each budget is changed alone from the defaults, so a comparison that skipped either field
  // would fail here.
  ofLoader::GeometricDataRetrieverSettings other = defaults;
  EXPECT_TRUE(other == defaults);
  other.mMaxDiskCacheSize = 0;
  EXPECT_TRUE(other != defaults);
  other = defaults;
  other.mMaxMemoryCacheSize = 2;
  EXPECT_FALSE(other == defaults);
  const ofLoader::GeometricDataRetrieverStats stats;
  EXPECT_EQ(stats.mDiskCacheSize + stats.mMemoryCacheSize, 0u);
  // Growing either type beyond 16 bytes stops the build.
  static_assert(sizeof(ofLoader::GeometricDataRetrieverSettings) == 16 &&
                sizeof(ofLoader::GeometricDataRetrieverStats) == 16);
}

TEST(ExtractSpatialFromQubBuffer, OneObjectOrAFailureThatSaysWhy) {
  livegentest::Registry registry;
  of::UniversalQebDriver decoder(0x5C);
  qz::qzCoreMeshDriver* driver = decoder.editMeshDriver();
  NothingDriver empty;
  const livegentest::SynthModel model{4, 5004, 1, 2};
  const std::vector<char> one = livegentest::synthQub(model);
  // The temporary scenes live until the end of this statement, so the raw pointers stay valid
  // during the call.
  const std::vector<char> two =
      livegentest::synthQub({livegentest::synthScene(model).get(), livegentest::synthScene(model).get()});
  const auto xyz32 = ofBuildProperties::NF_xyz32;
  const auto invalid = ofBuildProperties::NF_Invalid;

  // No output: nothing is read, not even a missing driver.
  EXPECT_EQ(livegentest::TestRetriever::extract(nullptr, {'x'}, nullptr, xyz32, invalid), Retriever::GDR_Success);

  struct Case {
    qz::qzCoreMeshDriver* driver;
    const std::vector<char>* bytes;
    std::string line;
  };
  const std::vector<char> garbage(64, 'g');
  // The third case passes a valid container, so its failure comes from the driver's empty result
  // and not from the bytes.
  const Case cases[] = {
      {nullptr, &one, "ExtractSpatialFromQubBuffer QzStream is missing"},
      {driver, &garbage, "ExtractSpatialFromQubBuffer fail to load mesh"},
      {&empty, &one, "ExtractSpatialFromQubBuffer unexpected object count 0"},
      {driver, &two, "ExtractSpatialFromQubBuffer unexpected object count 2"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Starts with a live object, so the null check below proves that a failure clears the output.
    qz::qzPointer<qz::qzSpatial> out = livegentest::synthScene(model).get();
    EXPECT_EQ(livegentest::TestRetriever::extract(c.driver, *c.bytes, &out, xyz32, invalid), Retriever::GDR_Failed);
    EXPECT_EQ(out.get(), nullptr);
    EXPECT_TRUE(log.has(qz::DEBUG, "ofgeom", c.line)) << c.line;
  }

  qz::qzPointer<qz::qzSpatial> out;
  ASSERT_EQ(livegentest::TestRetriever::extract(driver, one, &out, xyz32, invalid), Retriever::GDR_Success);
  std::vector<qz::qzTriMesh*> meshes;
  qz::qzMeshUtils::GetMeshes(meshes, out.get(), true);
  ASSERT_EQ(meshes.size(), 2u);
  // With NF_Invalid as the second format a vertex takes 24 bytes. With NF_xy32 below it takes 20,
  // because the normal loses one 32-bit component.
  EXPECT_EQ(meshes[0]->getVertexBuffer()->GetVertexSizeByte(), 24);
  ASSERT_EQ(livegentest::TestRetriever::extract(driver, one, &out, xyz32, ofBuildProperties::NF_xy32),
            Retriever::GDR_Success);
  // The list must be replaced, not extended: its old pointers belong to the object that the second
  // extraction has just replaced.
  qz::qzMeshUtils::GetMeshes(meshes, out.get(), true);
  EXPECT_EQ(meshes[1]->getVertexBuffer()->GetVertexSizeByte(), 20);
  // Refused pair: the object stays, the result says it failed.
  LogCapture log;
  EXPECT_EQ(livegentest::TestRetriever::extract(driver, one, &out, ofBuildProperties::NF_xy32,
                                                ofBuildProperties::NF_xy16),
            Retriever::GDR_Failed);
  EXPECT_NE(out.get(), nullptr);
  EXPECT_TRUE(log.has(qz::DEBUG, "ofgeom", "ExtractSpatialFromQubBuffer fail to convert normal format"));
}

TEST(ExtractSpatialFromQubBuffer, EveryCutOfAContainerFailsCleanly) {
  livegentest::Registry registry;
  of::UniversalQebDriver decoder(0x5C);
  const std::vector<char> one = livegentest::synthQub(livegentest::SynthModel{2, 5002, 1, 1});
  LogCapture quiet;
  // Stops one byte short of the full size, since the whole container would load.
  for (std::size_t length = 0; length < one.size(); ++length) {
    const std::vector<char> cut(one.begin(), one.begin() + std::ptrdiff_t(length));
    qz::qzPointer<qz::qzSpatial> out;
    EXPECT_EQ(livegentest::TestRetriever::extract(decoder.editMeshDriver(), cut, &out, ofBuildProperties::NF_xyz32,
                                                  ofBuildProperties::NF_Invalid),
              Retriever::GDR_Failed)
        << length;
    EXPECT_EQ(out.get(), nullptr);
  }
}
