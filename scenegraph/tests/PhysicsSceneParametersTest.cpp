/*
 * Checks the stream format of the physics scene parameters byte for byte, then saves and reloads
 * changed values and tries truncated streams.
 */
#include "StreamTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzPhysicsSceneParameters.h>

#include <gtest/gtest.h>

namespace qztest {
namespace {

using qz::qzPhysicsSceneParameters;
using qz::qzPointer;

// The base class is constructed first, so the factory is registered inside the scoped registry.
// Loading needs it to create the object from its record.
struct PhysicsRegistry : ScopedRegistry {
  PhysicsRegistry() { qzPhysicsSceneParameters::RegisterFactory(); }
};

TEST(PhysicsSceneParameters, DefaultRecordIsTheObjectPartAndTwentyZeroBytes) {
  PhysicsRegistry registry;
  const qz::qzStreamVersion version(6, 32);
  qzPointer<qzPhysicsSceneParameters> parameters(new qzPhysicsSceneParameters());
  qzBaseStream stream;
  stream.SetVersion(version);
  EXPECT_EQ(parameters->GetDiskUsed(stream), parameters->qz::qzObject::GetDiskUsed(stream) + 20);
  const std::string bytes = saveAlone(parameters, version);
  Bytes expected;
  // Five floats of 4 bytes each make up the 20 bytes expected above, and all of them are zero by
  // default.
  expected.marker().objectPart(*parameters, true, "").f32(0).f32(0).f32(0).f32(0).f32(0).endRecord();
  EXPECT_EQ(bytes, expected.data);
  const qzPointer<qz::qzRttiInterface> loaded = loadAlone(bytes, version);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->Equals(parameters));

  parameters->setWorldScale(2.5f);
  parameters->setCollisionTolerance(0.01f);
  parameters->setGravity(Wm4::Vector3<float>(0, 0, -9.81f));
  const qzPointer<qz::qzRttiInterface> changed = loadAlone(saveAlone(parameters, version), version);
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->Equals(parameters));
  // The first copy still holds the defaults, so this proves that the changed values really
  // travelled through the stream.
  EXPECT_FALSE(changed->Equals(loaded));
  expectEveryTruncationFailsOrEndsOnARecord(parameters, version);
}

} // namespace
} // namespace qztest
