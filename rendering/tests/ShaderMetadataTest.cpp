// The shader metadata record written to and read back from real object
// streams: golden bytes, round trip, clones, and damaged streams.

#include "TruncationCheck.h"

#include <qzRendering/qzShaderMetadata.h>

#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qz::qzPointer;
using qz::qzShaderMetadata;
using qztest::Bytes;

// Saving, loading and the disk size all use this one version, because the tests compare their
// bytes and sizes with one another.
const qz::qzStreamVersion kV632(6, 32);

// The third call repeats the name "Phong", so the record ends with two pairs, not three, and every
// test built on it also relies on a repeated name being ignored.
qzPointer<qzShaderMetadata> twoPairs() {
  qzPointer<qzShaderMetadata> record = new qzShaderMetadata();
  record->registerShader("Phong", "PhongSkin");
  record->registerShader("Depth", "DepthAlpha");
  record->registerShader("Phong", "Ignored");
  return record;
}

TEST(ShaderMetadata, MapsBaseNamesOnceAndAnswersEmptyForOthers) {
  const auto record = twoPairs();
  EXPECT_EQ(record->getMetadataTypeId(), 1);
  EXPECT_EQ(record->getItemShaderName("Phong"), "PhongSkin") << "the first pair stays";
  EXPECT_EQ(record->getItemShaderName("Depth"), "DepthAlpha");
  EXPECT_EQ(record->getItemShaderName("Other"), "");
  EXPECT_EQ(record->GetName(), "");
}

TEST(ShaderMetadata, SavesGoldenBytesAndLoadsEqual) {
  const auto record = twoPairs();
  Bytes expected;
  // The pairs are written in key order, not in order of registration: "Depth" comes before "Phong"
  // although it was registered second.
  expected.marker().objectPart(*record, true, "").i32(2).str("Depth").str("DepthAlpha").str("Phong").str("PhongSkin");
  expected.endRecord();
  const std::string bytes = qztest::saveAlone(record.get(), kV632);
  EXPECT_EQ(bytes, expected.data);
  qz::qzBaseStream stream;
  stream.SetVersion(kV632);
  EXPECT_EQ(std::size_t(record->GetDiskUsed(stream)), bytes.size() - 13) << "the whole record after the marker";

  const auto loaded = qztest::loadAlone(bytes, kV632);
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_TRUE(loaded->Equals(record.get()));
  EXPECT_TRUE(record->Equals(loaded.get()));
  // One extra pair on the loaded copy is enough to break equality, which shows that the comparison
  // looks at the map and not just at the kind of object.
  static_cast<qzShaderMetadata*>(loaded.get())->registerShader("Extra", "One");
  EXPECT_FALSE(loaded->Equals(record.get()));
  qz::qzWorldUnitsMetaData units;
  EXPECT_FALSE(record->Equals(&units));
}

TEST(ShaderMetadata, DamagedStreamsFailCleanly) {
  const auto record = twoPairs();
  qztest::expectEveryTruncationFailsOrEndsOnARecord(record.get(), kV632);

  // A count or a length beyond the bytes left fails before anything is
  // allocated for it.
  const std::string bytes = qztest::saveAlone(record.get(), kV632);
  Bytes frame;
  frame.marker().objectPart(*record, true, "");
  // The frame holds just what precedes the count, so its length is the offset of the count inside
  // the saved bytes.
  const std::size_t countAt = frame.data.size();
  qztest::LogCapture quiet;
  // The offsets walk the golden layout: the count sits at countAt and takes 4 bytes, then comes
  // the 4-byte length of "Depth", then its 5 letters. The length of "DepthAlpha" is therefore at
  // countAt + 4 + 4 + 5.
  for (const auto& [at, value] : {std::pair<std::size_t, std::int32_t>{countAt, 0x7FFFFFFF},
                                  {countAt, -1},
                                  {countAt + 4, 0x7FFFFFF0},
                                  {countAt + 4 + 4 + 5, 1 << 30}}) {
    std::string damaged = bytes;
    std::memcpy(&damaged[at], &value, 4);
    bool failed = false;
    qztest::loadAlone(damaged, kV632, &failed);
    EXPECT_TRUE(failed) << at << " " << value;
  }
}

TEST(ShaderMetadata, ClonesIntoItsOwnKindOnly) {
  const auto record = twoPairs();
  qz::qzRttiInterface* target = nullptr;
  // With a null target Clone makes the object itself; the pointer on the next line then holds it.
  ASSERT_TRUE(record->Clone(target));
  const qzPointer<qz::qzRttiInterface> clone(target);
  EXPECT_TRUE(clone->Equals(record.get()));

  qzPointer<qz::qzWorldUnitsMetaData> units = new qz::qzWorldUnitsMetaData(0.5);
  qz::qzRttiInterface* other = units.get();
  EXPECT_FALSE(record->Clone(other));
  EXPECT_EQ(units->getValue(), 0.5);

  qz::qzRttiInterface* self = record.get();
  // Cloning onto itself must not empty the map: clearing the target before copying would leave 0
  // pairs here instead of 2.
  EXPECT_TRUE(record->Clone(self));
  EXPECT_EQ(record->getShaderMap().size(), 2u);
}

} // namespace
