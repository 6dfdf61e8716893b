/*
 * Pins down the base object layer by way of small test classes: how types are registered and
 * compared, how objects are counted, numbered, named and cloned, and how the links, lists, key
 * maps and catalogs used with streams hold their entries. The factory map, the lock functions and
 * the description table are shared by the whole process, so a test that sets one up also takes it
 * down, and a test that left one behind would disturb those after it. The link and key map tests
 * use made-up addresses as keys, which they compare and do not dereference.
 */
#include "QzLogCapture.h"
#include "StreamTestSupport.h"

#include <qzSceneGraph/qzDescriptionInterface.h>
#include <qzSceneGraph/qzStreamKeyMap.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qztest;
using qz::qzObject;

// Wanted for its address: a second function, different from TestHolder::Factory, to offer under a
// name already taken.
qzRttiInterface* otherFactory(qzBaseStream&) { return nullptr; }

TEST(RegistryTest, DuplicatesAbsentNamesAndLetterCase) {
  // False because no map exists yet, which holds only if earlier tests in the process destroyed
  // theirs.
  EXPECT_FALSE(qzRttiInterface::DestroyFactoryMap());
  ASSERT_TRUE(qzRttiInterface::CreateFactoryMap());
  ASSERT_TRUE(qzRttiInterface::RegisterFactoryFunction("test.Holder", &TestHolder::Factory));
  EXPECT_FALSE(qzRttiInterface::CreateFactoryMap());
  EXPECT_FALSE(qzRttiInterface::RegisterFactoryFunction("test.Holder", &otherFactory));
  ASSERT_NE(qzRttiInterface::GetFactory("test.Holder"), nullptr);
  // The refused second registration left the first function in place. GetFactory returns a pointer
  // to the stored function pointer, so an absent name can be told by null.
  EXPECT_EQ(*qzRttiInterface::GetFactory("test.Holder"), &TestHolder::Factory);
  EXPECT_EQ(qzRttiInterface::GetFactory("test.holder"), nullptr);
  EXPECT_EQ(qzRttiInterface::GetFactory("TEST.HOLDER"), nullptr);
  EXPECT_TRUE(qzRttiInterface::UnregisterFactoryFunction("test.Holder"));
  EXPECT_FALSE(qzRttiInterface::UnregisterFactoryFunction("test.Holder"));
  EXPECT_EQ(qzRttiInterface::GetFactory("test.Holder"), nullptr);
  EXPECT_TRUE(qzRttiInterface::DestroyFactoryMap());
  EXPECT_FALSE(qzRttiInterface::DestroyFactoryMap());
}

TEST(RegistryTest, AbstractClassesRegisterFactoriesThatBuildNothing) {
  ScopedRegistry registry;
  qztest::DeviceStream stream;
  for (const char* name : {"qzCore.qzObject", "qzCore.qzController"}) {
    SCOPED_TRACE(name);
    qzRttiInterface::FactoryFunction* factory = qzRttiInterface::GetFactory(name);
    ASSERT_NE(factory, nullptr);
    // The name is known but the factory returns null, so finding a factory does not guarantee an
    // object.
    EXPECT_EQ((*factory)(stream), nullptr);
  }
}

TEST(TypeRecordTest, NamesAndBasesOfTheLibraryClasses) {
  struct Case {
    const qzRtti& type;
    const char* name;
    const qzRtti* base;
  };
  const Case cases[] = {
      {qzRttiInterface::TYPE, "qzCore.qzRttiInterface", nullptr},
      {qzObject::TYPE, "qzCore.qzObject", &qzRttiInterface::TYPE},
      {qz::qzController::TYPE, "qzCore.qzController", &qzObject::TYPE},
      {qz::qzCoreSettings::TYPE, "qzCore.qzCoreSettings", &qzObject::TYPE},
      {qz::qzIntArray::TYPE, "qzCore.qzIntArray", &qzObject::TYPE},
      {qz::qzFloatArray::TYPE, "qzCore.qzFloatArray", &qzObject::TYPE},
      {qz::qzDoubleArray::TYPE, "qzCore.qzDoubleArray", &qzObject::TYPE},
      {qz::qzVector2fArray::TYPE, "qzCore.qzVector2fArray", &qzObject::TYPE},
      {qz::qzVector2dArray::TYPE, "qzCore.qzVector2dArray", &qzObject::TYPE},
      {qz::qzVector3fArray::TYPE, "qzCore.qzVector3fArray", &qzObject::TYPE},
      {qz::qzVector3dArray::TYPE, "qzCore.qzVector3dArray", &qzObject::TYPE},
      {qz::qzVector4fArray::TYPE, "qzCore.qzVector4fArray", &qzObject::TYPE},
      {qz::qzVector4dArray::TYPE, "qzCore.qzVector4dArray", &qzObject::TYPE},
      {qz::qzQuaternionfArray::TYPE, "qzCore.qzQuaternionfArray", &qzObject::TYPE},
      {qz::qzQuaterniondArray::TYPE, "qzCore.qzQuaterniondArray", &qzObject::TYPE},
      {qz::qzPlane3fArray::TYPE, "qzCore.qzPlane3fArray", &qzObject::TYPE},
      {qz::qzPlane3dArray::TYPE, "qzCore.qzPlane3dArray", &qzObject::TYPE},
      {qz::qzMatrix2fArray::TYPE, "qzCore.qzMatrix2fArray", &qzObject::TYPE},
      {qz::qzMatrix2dArray::TYPE, "qzCore.qzMatrix2dArray", &qzObject::TYPE},
      {qz::qzMatrix3fArray::TYPE, "qzCore.qzMatrix3fArray", &qzObject::TYPE},
      {qz::qzMatrix3dArray::TYPE, "qzCore.qzMatrix3dArray", &qzObject::TYPE},
      {qz::qzMatrix4fArray::TYPE, "qzCore.qzMatrix4fArray", &qzObject::TYPE},
      {qz::qzMatrix4dArray::TYPE, "qzCore.qzMatrix4dArray", &qzObject::TYPE},
      {qz::qzColorRGBArray::TYPE, "qzCore.qzColorRGBArray", &qzObject::TYPE},
      {qz::qzColorRGBAArray::TYPE, "qzCore.qzColorRGBAArray", &qzObject::TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.type.GetName(), c.name);
    EXPECT_EQ(c.type.GetBaseType(), c.base);
    EXPECT_TRUE(c.type.IsDerived(c.type));
    EXPECT_TRUE(c.type.IsDerived(qzRttiInterface::TYPE));
    // A type name is stored as a 4-byte length and its characters without a terminator:
    // "qzCore.qzObject" has 15 characters and takes 19 bytes.
    EXPECT_EQ(c.type.GetDiskUsed(), int(std::strlen(c.name)) + 4);
  }
  EXPECT_FALSE(qzObject::TYPE.IsDerived(qz::qzController::TYPE));
  EXPECT_FALSE(qz::qzFloatArray::TYPE.IsDerived(qz::qzDoubleArray::TYPE));
}

TEST(TypeRecordTest, ObjectTypeTests) {
  TestController controller;
  qz::qzFloatArray array;
  EXPECT_TRUE(controller.IsDerived(qzObject::TYPE));
  EXPECT_FALSE(controller.IsExactly(qz::qzController::TYPE));
  EXPECT_TRUE(controller.IsExactly(TestController::TYPE));
  EXPECT_FALSE(controller.IsDerivedTypeOf(nullptr));
  EXPECT_FALSE(controller.IsExactlyTypeOf(nullptr));
  // Both types derive from qzObject but neither from the other. The question is whether the
  // controller's type derives from the argument's, so a common base is not enough.
  EXPECT_FALSE(controller.IsDerivedTypeOf(&array));
  EXPECT_FALSE(controller.IsExactlyTypeOf(&array));
  TestController other;
  EXPECT_TRUE(controller.IsExactlyTypeOf(&other));
  EXPECT_TRUE(controller.IsDerivedTypeOf(&other));
}

// A name of 13 characters, as "qzCore.qzNode".
struct Thirteen : qz::qzObjectWithoutControllers<qzObject> {
  inline static const qzRtti TYPE{"qzTest.qzNode", &qzObject::TYPE};
  const qzRtti& GetType() const override { return TYPE; }
};

TEST(TypeRecordTest, RootRecordSizeDependsOnTheVersion) {
  Thirteen object;
  DeviceStream stream;
  // The name takes 4 + 13 = 17 bytes in all four cases. The rest of the root record is 12 bytes
  // from 6.0 on and 8 before, hence 29 and 25.
  for (auto [major, minor, expected] : {std::tuple{6, 0, 29}, {6, 32, 29}, {5, 99, 25}, {4, 1, 25}}) {
    stream.SetVersion(qz::qzStreamVersion(major, minor));
    // The qualified call bypasses virtual dispatch, so the root class's share is measured without
    // what derived classes add.
    EXPECT_EQ(object.qzRttiInterface::GetDiskUsed(stream), expected) << major << "." << minor;
  }
}

TEST(ObjectTest, ReferenceCountingDeletesWithTheLastReference) {
  auto* object = new TestHolder();
  const auto before = TestHolder::sLive.size();
  object->DecrementReferences();  // a count of 0 goes to -1 and the object stays
  EXPECT_EQ(object->GetReferences(), -1);
  // Back from -1 to 0. Without this the two pointers below would bring the count to 1 instead of
  // 2, and the object would be deleted while one of them still held it.
  object->ClearReferences();
  {
    qz::qzPointer<TestHolder> first(object);
    qz::qzPointer<TestHolder> second = first;
    EXPECT_EQ(object->GetReferences(), 2);
    second = object;  // the object held already: nothing changes
    EXPECT_EQ(object->GetReferences(), 2);
  }
  EXPECT_EQ(TestHolder::sLive.size(), before - 1);
}

TEST(ObjectTest, PointerAssignmentKeepsAnObjectThatTheOldOneOwns) {
  qz::qzPointer<TestHolder> outer(new TestHolder());
  auto* inner = new TestHolder();
  // From here outer's object holds the one reference to inner, so deleting that object takes inner
  // along unless someone else has a reference.
  outer->refs.emplace_back(inner);
  outer = inner;  // releasing outer would delete inner, were it not referenced first
  EXPECT_EQ(outer.get(), inner);
  // The assignment raised inner to 2 before letting outer's old object go; the destruction of that
  // object then dropped its own reference.
  EXPECT_EQ(inner->GetReferences(), 1);
}

TEST(ObjectTest, IdentifiersAreConsecutiveAndSixtyFourBitsWide) {
  TestHolder first;
  // Reads the next identifier without using it up: the object made on the following line receives
  // this very number.
  const std::uint64_t next = qzObject::GetNextID();
  TestHolder second;
  EXPECT_EQ(second.GetID(), first.GetID() + 1);
  EXPECT_EQ(next, second.GetID());
  EXPECT_EQ(first.GetObjectByID(first.GetID()), &first);
  // A 32-bit argument would cut this identifier to first's.
  EXPECT_EQ(first.GetObjectByID(first.GetID() + (std::uint64_t(1) << 32)), nullptr);
}

int sLocks = 0;
int sUnlocks = 0;
bool countingLock() { return ++sLocks, true; }
// Counts the attempt and reports failure; the comma operator makes false the returned value.
bool refusingLock() { return ++sLocks, false; }
void countingUnlock() { ++sUnlocks; }

TEST(ObjectTest, LockFunctionsGuardTheIdentifierCounter) {
  qzObject::LockFunction lock;
  qzObject::UnlockFunction unlock;
  // A lock that was refused must not be released, so the unlock count is 1 for the first pair and
  // 0 for the second. One lock covers the whole life of the object: its construction takes a
  // number, and its destruction does not lock.
  for (auto [installed, unlocks] : {std::pair{&countingLock, 1}, {&refusingLock, 0}}) {
    sLocks = sUnlocks = 0;
    qzObject::setLockFunctions(installed, &countingUnlock);
    qzObject::getLockFunctions(lock, unlock);
    EXPECT_EQ(lock, installed);
    { TestHolder object; }
    EXPECT_EQ(sLocks, 1);
    EXPECT_EQ(sUnlocks, unlocks);
  }
  // The order matters: the mutex exists before its functions are installed, and the defaults are
  // back before it is destroyed. Otherwise creating an object in between could lock a mutex that
  // is not there.
  qzObject::createObjectMutex();
  qzObject::setMutexLockFunctions();
  { TestHolder object; }
  qzObject::setDefaultLockFunctions();
  qzObject::destroyObjectMutex();
  sLocks = 0;
  { TestHolder object; }
  EXPECT_EQ(sLocks, 0);
}

TEST(ObjectTest, ControllersAreUpdatedAndSearched) {
  TestHolder holder;
  holder.SetName("holder");
  EXPECT_FALSE(holder.UpdateControllers(0.5));
  auto* quiet = new TestController();
  auto* busy = new TestController();
  quiet->SetName("twin");
  busy->SetName("twin");
  busy->changes = true;
  // The controller that reports a change goes first, so an update loop that stopped at the first
  // true would leave quiet at 0 updates. The null entry between them must be skipped by updates
  // and searches alike.
  holder.AttachController(busy);
  holder.controllers.emplace_back(nullptr);
  holder.AttachController(quiet);
  EXPECT_TRUE(holder.UpdateControllers(0.5));
  EXPECT_EQ(quiet->updates, 1);  // updated after a true answer too
  EXPECT_EQ(busy->updates, 1);

  EXPECT_EQ(holder.GetObjectByName("holder"), &holder);
  // Two controllers share this name; the single search returns the one attached first, and the
  // search for all keeps the order of attachment.
  EXPECT_EQ(holder.GetObjectByName("twin"), busy);
  EXPECT_EQ(holder.GetObjectByName("nobody"), nullptr);
  EXPECT_EQ(holder.GetObjectByID(quiet->GetID()), quiet);
  std::vector<qzObject*> found;
  holder.GetAllObjectsByName("twin", found);
  EXPECT_EQ(found, (std::vector<qzObject*>{busy, quiet}));
  EXPECT_FALSE(holder.Copy(true));
}

TEST(ObjectTest, EqualsAndCloneCoverNameAndControllerCount) {
  TestHolder a, b;
  a.SetName("part");
  qzRttiInterface* target = &b;
  EXPECT_FALSE(a.Equals(&b));
  ASSERT_TRUE(a.Clone(target));
  EXPECT_EQ(b.GetName(), "part");
  EXPECT_TRUE(a.Equals(&b));
  a.AttachController(new TestController());
  EXPECT_FALSE(a.Equals(&b));  // the counts differ
  EXPECT_FALSE(a.Equals(nullptr));
  // A null target is refused here, as this Clone fills an existing object and does not create one.
  qzRttiInterface* none = nullptr;
  EXPECT_FALSE(a.Clone(none));
}

TEST(ObjectTest, DebugObjectWritesThroughTheLogger) {
  LogCapture log;
  TestHolder holder;
  holder.debugObject(7);
  EXPECT_TRUE(log.has(qz::DEBUG, "", "debug type 7 " + std::to_string(holder.GetID())));
}

TEST(LinkTest, CopiesAndMovesKeepTheCursor) {
  // Stand-alone addresses that serve as distinct keys; no object lies behind them.
  auto* keys = reinterpret_cast<qzRttiInterface*>(0x100);
  // Keys held in the link itself, and more than it holds there.
  for (const int count : {4, 9}) {
    SCOPED_TRACE(count);
    qzLink link(nullptr);
    for (int i = 0; i < count; ++i) link.addInterface(keys + i);
    EXPECT_EQ(link.getKeyCount(), std::size_t(count));
    // Two reads put the cursor on key 2. The copy starts there, and reading from it moves its own
    // cursor to 3 while the original's stays at 2, which is why the loops below begin at 2 and 3.
    link.getLinkID();
    link.getLinkID();
    qzLink copy(link);
    EXPECT_EQ(copy.getLinkID(), keys + 2);
    qzLink moved(std::move(link));
    // A link that was moved from is empty but still usable: it reports no keys and hands out null.
    EXPECT_EQ(link.getKeyCount(), 0u);
    EXPECT_EQ(link.getLinkID(), nullptr);
    for (int i = 2; i < count; ++i) EXPECT_EQ(moved.getLinkID(), keys + i);
    EXPECT_EQ(moved.getLinkID(), nullptr);  // every key handed out
    qzLink assigned(nullptr);
    assigned = std::move(copy);
    EXPECT_EQ(copy.getKeyCount(), 0u);
    for (int i = 3; i < count; ++i) EXPECT_EQ(assigned.getLinkID(), keys + i);
    EXPECT_EQ(assigned.getLinkID(), nullptr);
  }
}

TEST(LinkTest, ChunkedListAddressesEntriesAcrossChunks) {
  qz::qzStreamObjectList<std::uint64_t> list;
  // Two full chunks and five entries in a third, so the last index lies past two borders.
  const std::uint64_t count = 2 * qz::qzStreamObjectList<std::uint64_t>::kChunkSize + 5;
  // Filled anew after clearing (every chunk freed) and after a reset (the
  // first kept, its old entries overwritten), with other values each time.
  for (std::uint64_t pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    // Multiplying by the pass makes stale entries visible: entry 5 holds 5, then 10, then 15.
    for (std::uint64_t i = 0; i < count; ++i) list.push_back(i * pass);
    ASSERT_EQ(list.size(), count);
    for (std::uint64_t i : {std::uint64_t(0), std::uint64_t(32767), std::uint64_t(32768), count - 1})
      EXPECT_EQ(list[i], i * pass);
    if (pass == 1) list.clear();
    else list.reset();
    EXPECT_EQ(list.size(), 0u);
  }
}

TEST(LinkTest, KeyMapForgetsKeysAndKeepsTheOthersThroughGrowthAndClears) {
  qz::qzStreamKeyMap map;
  // Saved addresses are aligned; a run of them collides in the low bits.
  const auto key = [](std::uint64_t i) { return reinterpret_cast<qzRttiInterface*>((i + 1) * 4096); };
  auto* object = reinterpret_cast<qzRttiInterface*>(std::uintptr_t(8));
  // A small load (the block is kept) and a large one (the block grows and is
  // freed at the clear), the second over the first's cleared slots.
  for (const std::uint64_t count : {std::uint64_t(100), std::uint64_t(20000)}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(map.find(nullptr), nullptr);
    for (std::uint64_t i = 0; i < count; ++i) {
      map.entry(key(i)).count = std::int64_t(i % 3);
      map.entry(key(i)).object = object;
    }
    ASSERT_EQ(map.size(), count);
    // Every third key has no reference: forgotten, without losing the keys
    // whose probes run past its slot.
    map.forgetUnreferenced();
    // The keys with i = 0, 3, 6 and so on had a count of 0. Of 100 keys that is (100 + 2) / 3 =
    // 34, leaving 66; of 20000 it is 6667, leaving 13333.
    EXPECT_EQ(map.size(), count - (count + 2) / 3);
    for (std::uint64_t i = 0; i < count; ++i) {
      const qz::qzStreamKeyMap::tEntry* found = map.find(key(i));
      ASSERT_EQ(found != nullptr, i % 3 != 0) << i;
      if (found) EXPECT_EQ(found->count, std::int64_t(i % 3));
    }
    // A forgotten key comes back empty.
    map.forget(key(1));
    EXPECT_EQ(map.find(key(1)), nullptr);
    // entry creates what find did not see, and must clear the slot it reuses: the old count of 1
    // and the object may not shine through.
    EXPECT_EQ(map.entry(key(1)).count, 0);
    EXPECT_EQ(map.entry(key(1)).object, nullptr);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.find(key(2)), nullptr);
  }
}

TEST(CatalogTest, OneObjectPerNameEachHeldOnce) {
  qz::qzCatalog<TestHolder> catalog("images");
  qz::qzPointer<TestHolder> a(new TestHolder()), b(new TestHolder());
  a->SetName("img");
  b->SetName("img");
  EXPECT_FALSE(catalog.insert(nullptr));
  EXPECT_TRUE(catalog.insert(a));
  EXPECT_FALSE(catalog.insert(b));
  EXPECT_EQ(catalog.find("img"), a.get());
  EXPECT_EQ(catalog.find("IMG"), nullptr);
  // One reference from the pointer a and one from the catalog. A copied catalog takes its own,
  // which makes 3 until the copy goes out of scope.
  EXPECT_EQ(a->GetReferences(), 2);
  {
    qz::qzCatalog<TestHolder> copy(catalog);
    EXPECT_EQ(a->GetReferences(), 3);
  }
  EXPECT_TRUE(catalog.remove("img"));
  EXPECT_EQ(a->GetReferences(), 1);
  EXPECT_EQ(b->GetReferences(), 1);
  EXPECT_EQ(qzBaseStream().GetImgCatalog().getName(), "StreamImgCatalog");
}

TEST(CatalogTest, RemoveUnsharedKeepsWhatOthersHold) {
  qz::qzCatalog<TestHolder> catalog("images");
  qz::qzPointer<TestHolder> kept(new TestHolder());
  kept->SetName("kept");
  for (const char* name : {"a", "b"}) {
    auto* alone = new TestHolder();
    alone->SetName(name);
    // The new objects start at 0 references and no pointer holds them, so the catalog's reference
    // is the sole one and removeUnshared deletes both. The object in kept has two and stays.
    catalog.insert(alone);
  }
  catalog.insert(kept.get());
  EXPECT_EQ(catalog.removeUnshared(), 2u);
  EXPECT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog.find("kept"), kept.get());
  EXPECT_EQ(catalog.removeUnshared(), 0u);
  // Gives up the outside reference; the object lives on through the catalog until the next
  // removeUnshared.
  kept = nullptr;
  EXPECT_EQ(catalog.removeUnshared(), 1u);
  EXPECT_EQ(catalog.size(), 0u);
}

TEST(DescriptionTest, EqualKeysShareOneIdentifier) {
  struct Description : qz::qzDescriptionInterface {};
  qz::qzDescriptionInterface::CreateHashes();
  Description a, b, c;
  a.buildIdentifier("A");
  b.buildIdentifier("B");
  c.buildIdentifier("A");
  // Nothing else in this program builds identifiers.
  EXPECT_EQ(a.getHashId(), 0u);
  EXPECT_EQ(b.getHashId(), 1u);
  EXPECT_EQ(c.getHashId(), 0u);

  // A new table goes on from where the old one stopped.
  qz::qzDescriptionInterface::ClearHashes();
  qz::qzDescriptionInterface::CreateHashes();
  Description d;
  d.buildIdentifier("A");
  // "A" had identifier 0 in the old table and gets 2 in the new one. Equal keys therefore share an
  // identifier only within the life of one table, and an old number is not handed out for a new
  // key.
  EXPECT_EQ(d.getHashId(), 2u);
  qz::qzDescriptionInterface::ClearHashes();

  // The table is already cleared here: cloning and copying take over the identifier that was built
  // and need no lookup.
  qz::qzDescriptionInterface* target = &a;
  EXPECT_TRUE(d.Clone(target));
  EXPECT_EQ(a.getHashId(), d.getHashId());
  qz::qzDescriptionInterface* none = nullptr;
  EXPECT_FALSE(d.Clone(none));
  Description copy(d);
  EXPECT_EQ(copy.getHashId(), d.getHashId());
  EXPECT_EQ(copy.getDescription(), d.getDescription());
}

} // namespace
