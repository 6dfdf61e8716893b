// The instance counter record: counts, the partial clone and comparison,
// one record per spatial, and real object streams that carry it.

#include <qzSimplificationLib/qzInstanceCounterMetadata.h>
#include <qzSimplificationLib/qzSimplificationLibInit.h>

#include "QzLogCapture.h"
#include "StreamTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <gtest/gtest.h>

namespace {

using qz::qzInstanceCounterMetadata;
using qz::qzPointer;
using qz::qzRttiInterface;
using qz::qzStreamVersion;
using qztest::Bytes;

// Checks a metadata record whose instance count lives in memory only: cloning, comparison and the
// stream all leave it out, so a record read back counts one. The plain tests need no set-up, while
// the stream tests run in a fixture that initialises the library, because loading finds the class
// through its registered factory. Scenes are saved to bytes and loaded again with the same
// version. Records are reference counted, and one record may belong to several spatials.
const qzStreamVersion kV632(6, 32);

/// The library's start for one test, balanced at its end.
class InstanceCounterStreamTest : public ::testing::Test {
protected:
  // Runs before the test body, so the factory is registered by the time anything is loaded. A test
  // that terminates the library itself has to initialise it again, or the destructor's call would
  // be one too many.
  InstanceCounterStreamTest() { qz::initializeQzSimplificationLibrary(); }
  ~InstanceCounterStreamTest() override { qz::terminateQzSimplificationLibrary(); }
};

// The cast is unchecked, so the object has to be an instance counter; callers test its type just
// before.
std::uint32_t countOf(const qzRttiInterface* object) {
  return static_cast<const qzInstanceCounterMetadata*>(object)->getNoInstances();
}

TEST(InstanceCounterMetadata, CountsDefaultToOneAndAreTheRecordsOwn) {
  const qzPointer<qzInstanceCounterMetadata> plain = new qzInstanceCounterMetadata();
  EXPECT_EQ(plain->getNoInstances(), 1u);
  // A spatial looks its records up by this number, so the virtual call and the static constant
  // must agree.
  EXPECT_EQ(plain->getMetadataTypeId(), 13);
  EXPECT_EQ(qzInstanceCounterMetadata::MetadataTypeId, 13);
  EXPECT_TRUE(plain->IsDerived(qz::qzMetadataInterface::TYPE));
  EXPECT_STREQ(qzInstanceCounterMetadata::TYPE.GetName(), "qzCore.qzInstanceCounterMetadata");
  // Compares addresses, not text: a record without a name returns the shared empty string itself.
  EXPECT_EQ(&plain->GetName(), &qzRttiInterface::sEmptyString);
  EXPECT_EQ(plain->GetControllerQuantity(), 0);
  const qzPointer<qzInstanceCounterMetadata> five = new qzInstanceCounterMetadata(5);
  EXPECT_EQ(five->getNoInstances(), 5u);
  // The largest 32-bit value comes back unchanged, so the setter does not clamp.
  five->setNoInstances(0xFFFFFFFFu);
  EXPECT_EQ(five->getNoInstances(), 0xFFFFFFFFu);
}

TEST(InstanceCounterMetadata, ClonesOnlyIntoCountersAndKeepsTheirCounts) {
  const qzPointer<qzInstanceCounterMetadata> source = new qzInstanceCounterMetadata(5);
  qzRttiInterface* target = nullptr;
  EXPECT_FALSE(source->Clone(target));
  EXPECT_EQ(target, nullptr) << "no target is ever created";

  const qzPointer<qz::qzWorldUnitsMetaData> units = new qz::qzWorldUnitsMetaData(2.0);
  target = units.get();
  // A target of another class is refused and left as it was, its value still 2.0.
  EXPECT_FALSE(source->Clone(target));
  EXPECT_EQ(target, units.get());
  EXPECT_EQ(units->getValue(), 2.0);

  const qzPointer<qzInstanceCounterMetadata> counter = new qzInstanceCounterMetadata(9);
  target = counter.get();
  // Success does not mean that the count was copied: the target keeps its 9 and does not take the
  // source's 5. Code that needs the count in the clone has to set it itself.
  EXPECT_TRUE(source->Clone(target));
  EXPECT_EQ(target, counter.get());
  EXPECT_EQ(counter->getNoInstances(), 9u);
}

TEST(InstanceCounterMetadata, EqualsIgnoresCountsButNotTheClass) {
  const qzPointer<qzInstanceCounterMetadata> two = new qzInstanceCounterMetadata(2);
  const qzPointer<qzInstanceCounterMetadata> three = new qzInstanceCounterMetadata(3);
  const qzPointer<qz::qzWorldUnitsMetaData> units = new qz::qzWorldUnitsMetaData();
  // Counts of 2 and 3 compare equal in both directions, so Equals cannot be used to notice a
  // changed count.
  EXPECT_TRUE(two->Equals(three.get()));
  EXPECT_TRUE(three->Equals(two.get()));
  EXPECT_FALSE(two->Equals(nullptr));
  EXPECT_FALSE(two->Equals(units.get()));
}

TEST(InstanceCounterMetadata, ASpatialHoldsOneCounter) {
  const qzPointer<qz::qzNode> node = new qz::qzNode();
  const qzPointer<qzInstanceCounterMetadata> first = new qzInstanceCounterMetadata(2);
  const qzPointer<qzInstanceCounterMetadata> second = new qzInstanceCounterMetadata(3);
  // The units record has another type id and stays beside the counter. The second counter replaces
  // the first, so three calls leave two records.
  node->setMetadata(new qz::qzWorldUnitsMetaData());
  node->setMetadata(first);
  node->setMetadata(second);
  EXPECT_EQ(node->getMetadataQuantity(), 2u);
  EXPECT_EQ(node->getMetadata(qzInstanceCounterMetadata::MetadataTypeId).get(), second.get());
  // Only the local pointer still holds the first record, which gives 1; the second is held by its
  // local pointer and the node, which gives 2.
  EXPECT_EQ(first->GetReferences(), 1) << "the replaced record lost the node's reference";
  EXPECT_EQ(second->GetReferences(), 2);
}

TEST_F(InstanceCounterStreamTest, StreamsTheBaseRecordOnlyAndReadsBackCountOne) {
  const qzPointer<qzInstanceCounterMetadata> counter = new qzInstanceCounterMetadata(5);
  Bytes expected;
  // The expected bytes hold no field for the count: the 5 given above appears nowhere in them.
  expected.marker().objectPart(*counter, true, "").endRecord();
  const std::string bytes = qztest::saveAlone(counter.get(), kV632);
  EXPECT_EQ(bytes, expected.data);
  qz::qzBaseStream stream;
  // The size is asked for a given stream, so the stream gets the version the bytes were saved with
  // before GetDiskUsed is called.
  stream.SetVersion(kV632);
  EXPECT_EQ(std::size_t(counter->GetDiskUsed(stream)), bytes.size() - 13) << "the whole record after the marker";

  // Read through the registered Factory.
  const auto loaded = qztest::loadAlone(bytes, kV632);
  ASSERT_NE(loaded.get(), nullptr);
  ASSERT_TRUE(loaded->IsExactly(qzInstanceCounterMetadata::TYPE));
  EXPECT_EQ(countOf(loaded.get()), 1u);
  EXPECT_TRUE(loaded->Equals(counter.get()));

}

/// A part node whose record is shared with its child, as the export
/// attaches it.
qzPointer<qz::qzNode> partWithSharedCounter(std::uint32_t instances) {
  qzPointer<qz::qzNode> part = new qz::qzNode();
  // The raw pointer stays valid after the attach because the part now owns the child.
  qz::qzNode* child = new qz::qzNode();
  part->attachChild(child);
  // The local reference ends with the function, which leaves the part and the child as the
  // record's two owners.
  const qzPointer<qzInstanceCounterMetadata> counter = new qzInstanceCounterMetadata(instances);
  part->setMetadata(counter);
  child->setMetadata(counter);
  return part;
}

const qz::qzMetadataInterface* counterOf(const qz::qzSpatial* spatial) {
  // A null spatial gives null, so the result of getChild can be passed straight in. The raw
  // pointer returned is valid as long as the spatial keeps the record.
  return spatial ? spatial->getMetadata(qzInstanceCounterMetadata::MetadataTypeId).get() : nullptr;
}

TEST_F(InstanceCounterStreamTest, ScenesWithCountersLoadOnceTheLibraryIsInitialised) {
  const std::string bytes = qztest::saveAlone(partWithSharedCounter(4).get(), kV632);
  ASSERT_FALSE(bytes.empty());

  const auto loaded = qztest::loadAlone(bytes, kV632);
  ASSERT_NE(loaded.get(), nullptr);
  ASSERT_TRUE(loaded->IsDerived(qz::qzNode::TYPE));
  const auto* part = static_cast<const qz::qzNode*>(loaded.get());
  const qz::qzMetadataInterface* own = counterOf(part);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->IsExactly(qzInstanceCounterMetadata::TYPE));
  // The record went in with 4 and comes back with 1, as the count is not in the stream.
  EXPECT_EQ(countOf(own), 1u);
  // Comparing pointers shows that the shared record was loaded once and linked to both nodes, not
  // duplicated.
  EXPECT_EQ(counterOf(part->getChild(0)), own) << "one record for the part and its child";

  // Without the factory the records are skipped: the nodes load bare.
  qz::terminateQzSimplificationLibrary();
  {
    // Keeps the messages logged while loading without the factory out of the test output.
    qztest::LogCapture quiet;
    const auto bare = qztest::loadAlone(bytes, kV632);
    ASSERT_NE(bare.get(), nullptr);
    const auto* node = static_cast<const qz::qzNode*>(bare.get());
    EXPECT_EQ(node->getMetadataQuantity(), 0u);
    EXPECT_EQ(counterOf(node->getChild(0)), nullptr);
  }
  // Restores the balance for the fixture's destructor, which terminates the library once more.
  qz::initializeQzSimplificationLibrary();
}

TEST_F(InstanceCounterStreamTest, TruncatedStreamsFailCleanly) {
  for (const qzStreamVersion version : {kV632, qzStreamVersion(6, 0), qzStreamVersion(5, 20)}) {
    // Labels a failure with the version as one number: 6.32 gives 632 and 5.20 gives 520.
    SCOPED_TRACE(version.GetMajor() * 100 + version.GetMinor());
    // The scene has nodes that link to a shared record, while the lone counter below is a stream
    // of one object, so the cuts fall in different structures.
    qztest::expectEveryTruncationFailsOrEndsOnARecord(partWithSharedCounter(3).get(), version);
    const qzPointer<qzInstanceCounterMetadata> alone = new qzInstanceCounterMetadata(7);
    qztest::expectEveryTruncationFailsOrEndsOnARecord(alone.get(), version);
  }
}

} // namespace
