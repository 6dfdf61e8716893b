// The metadata kinds, the stream form of variants and maps, instance
// definitions and CAD captures, written to and read back from real streams.

#include "QzLogCapture.h"
#include "SceneTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzDecalMetadata.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qztest;
using qz::qzPointer;
using qz::qzSemanticMetaData;
using qz::qzStreamVersion;
using qz::qzVariant;
using tMap = qzVariant::qzVariantMapImpl;
using tList = qzVariant::qzVariantListImpl;

// String lists and maps store their elements from 6.8, lists theirs from 6.12, and an integer
// grows from four to eight bytes at 6.12. Each of these pairs puts one version on either side of
// such a change.
const qzStreamVersion kV67(6, 7), kV68(6, 8), kV611(6, 11), kV612(6, 12), kV632(6, 32);

class MetadataTest : public ::testing::Test {
protected:
  SceneRegistry registry;
};

struct Blob : qzVariant::UserDataInterface {
  UserDataInterface* createCopy() const override { return new Blob(*this); }
  // With no state to compare, two Blobs are equal when their types match. The cast gives null for
  // another type or a null argument, and null converts to false.
  bool isEqualTo(const UserDataInterface* other) const override { return dynamic_cast<const Blob*>(other); }
};

// The one-letter key keeps the cost around the value fixed: 4 bytes of map count, 4 of key length
// and 1 character. What follows these 9 payload bytes is the variant itself.
qzPointer<qzSemanticMetaData> holding(const qzVariant& value) {
  qzPointer<qzSemanticMetaData> record = new qzSemanticMetaData();
  record->edit()["v"] = value;
  return record;
}

// The payload bytes after the record's frame and object part.
std::string payloadOf(const std::string& bytes, const qz::qzRttiInterface& record) {
  // Rebuilds the frame and object part to measure them; their content is not compared. The record
  // must be unnamed, since a name lengthens the object part and the cut would fall too early.
  // Empty `bytes`, as a failed save returns, make substr throw std::out_of_range.
  Bytes frame;
  frame.marker().objectPart(record, true, "");
  return bytes.substr(frame.data.size());
}

TEST_F(MetadataTest, EveryVariantCodeWritesWhatItCountsAndReadsBackAtEachVersion) {
  tMap inner;
  inner["x"] = 1.5;
  inner["y"] = "why";
  tList list;
  list.push_back(qzVariant(std::int64_t(7)));
  list.push_back(qzVariant("seven"));
  const double m4[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const double v4[4] = {1, 2, 3, 4};
  const qzVariant strings = qzVariant(qzVariant::STRINGLIST);
  qzVariant names = strings;
  names.editStringList() = {"ab", "cde"};
  // 2^40 + 5 does not fit 32 bits and its low half is exactly 5, so a cut value is told from a
  // whole one.
  const std::int64_t wide = (std::int64_t(1) << 40) + 5;

  struct Case {
    const char* what;
    qzVariant value;
    // Sizes start with a 4-byte type code. A string adds a 4-byte length and its characters, so
    // "abc" takes 4 + 4 + 3 = 11. The string list is 8 for code and count, then 4 + 2 and 4 + 3:
    // 21. The map stores key length, key and full variant per entry: 8 + 17 + 16 = 41. The list at
    // 6.12 holds the widened integer (12) and "seven" (4 + 4 + 5 = 13).
    int size[4]; // bytes counted at 6.7, 6.8, 6.11, 6.12
  };
  const Case cases[] = {
      {"unknown", qzVariant(), {4, 4, 4, 4}},
      {"integer", qzVariant(wide), {8, 8, 8, 12}},
      {"real", qzVariant(2.25), {12, 12, 12, 12}},
      {"string", qzVariant("abc"), {11, 11, 11, 11}},
      {"bool", qzVariant(true), {5, 5, 5, 5}},
      {"vec2", qzVariant(v4, 2), {20, 20, 20, 20}},
      {"vec3", qzVariant(v4, 3), {28, 28, 28, 28}},
      {"vec4", qzVariant(v4, 4), {36, 36, 36, 36}},
      {"string list", names, {4, 8 + 6 + 7, 21, 21}},
      {"map", qzVariant(inner), {4, 4 + 4 + (4 + 1 + 12) + (4 + 1 + 11), 41, 41}},
      {"list", qzVariant(list), {4, 4, 4, 8 + 12 + 13}},
      {"mat3", qzVariant(m4, 9), {76, 76, 76, 76}},
      {"mat4", qzVariant(m4, 16), {132, 132, 132, 132}},
      {"date-time", qzVariant(qzVariant::DateTime(1234)), {4, 4, 4, 4}},
      {"user data", qzVariant(Blob()), {4, 4, 4, 4}},
  };
  // Must stay in the order of the columns of Case::size, since v indexes both.
  const qzStreamVersion versions[] = {kV67, kV68, kV611, kV612};
  LogCapture log;
  for (const Case& c : cases) {
    for (int v = 0; v < 4; ++v) {
      SCOPED_TRACE(std::string(c.what) + " at 6." + std::to_string(versions[v].GetMinor()));
      qz::qzBaseStream sizer;
      sizer.SetVersion(versions[v]);
      EXPECT_EQ(qzSemanticMetaData::GetDiskUsedVariant(sizer, c.value), c.size[v]);

      auto record = holding(c.value);
      const std::string bytes = saveAlone(record, versions[v]);
      ASSERT_FALSE(bytes.empty()) << "the written bytes differ from the counted ones";
      // The map's count and the key "v" come before the value.
      EXPECT_EQ(payloadOf(bytes, *record).size(), std::size_t(4 + 4 + 1 + c.size[v]));

      auto loaded = loadAlone(bytes, versions[v]);
      ASSERT_TRUE(loaded);
      const qzVariant& back = static_cast<qzSemanticMetaData*>(loaded.get())->get().find("v")->second;
      const auto type = c.value.getType();
      // True where the type code is written alone, without even a count: string lists and maps at
      // 6.7, lists up to 6.11. The reader must not look for a count there, or it would take the
      // following bytes for one.
      const bool countless = (type == qzVariant::STRINGLIST || type == qzVariant::MAP) ? v == 0
                             : type == qzVariant::LIST                                ? v < 3
                                                                                      : false;
      // Comes first because these two lose their value at all four versions: the code is written
      // without a payload and reads back as null, so the last branch would fail for them.
      if (type == qzVariant::DATETIME || type == qzVariant::USERDATA)
        EXPECT_TRUE(back.isNull());
      else if (countless)
        EXPECT_EQ(back, qzVariant(type)) << "an old stream holds no elements";
      else if (type == qzVariant::INTEGER && v < 3)
        EXPECT_EQ(back.toInteger(), 5) << "only the low 32 bits are written before 6.12";
      else
        EXPECT_EQ(back, c.value);
    }
  }
}

TEST_F(MetadataTest, SemanticRecordGoldenBytesAndTheIntegerWidening) {
  auto record = holding(qzVariant(5));
  record->edit().clear();
  record->edit()["k"] = 5;
  Bytes at611, at612;
  // Map count, key, type code, value: 4 + 5 + 4 + 4 = 17 bytes at 6.11. At 6.12 the value widens
  // and makes it 21. The type code is the same in both, so a reader can tell the forms apart only
  // by the stream's version.
  at611.u32(1).str("k").i32(1).i32(5);
  at612.u32(1).str("k").i32(1).raw(std::int64_t(5));
  EXPECT_EQ(payloadOf(saveAlone(record, kV611), *record), at611.data);
  EXPECT_EQ(payloadOf(saveAlone(record, kV612), *record), at612.data);
  qz::qzBaseStream s611, s612;
  s611.SetVersion(kV611);
  s612.SetVersion(kV612);
  EXPECT_EQ(record->GetDiskUsed(s612), record->GetDiskUsed(s611) + 4);
}

// A record whose map holds `depth` maps inside one another.
std::string nestedMapRecord(int depth) {
  qz::qzSemanticMetaData keyOwner;
  Bytes b;
  b.marker().objectPart(keyOwner, true, "").u32(1).str("k");
  // Each pass writes a map with one entry "k" and leaves that entry's value open for the next
  // pass; the bool after the loop fills the innermost one. A level costs 4 + 4 + 5 = 13 bytes, so
  // 10000 levels take 130000 bytes without building a nested variant.
  for (int i = 0; i < depth; ++i) b.i32(qzVariant::MAP).i32(1).str("k");
  b.i32(qzVariant::BOOL).u8(1);
  return b.endRecord().data;
}

TEST_F(MetadataTest, NestingDeeperThanTheCapIsRefusedWithoutACrash) {
  LogCapture log;
  // The record's own map is the first level.
  EXPECT_TRUE(loadAlone(nestedMapRecord(qzSemanticMetaData::kMaxNesting - 1), kV632));
  EXPECT_FALSE(loadAlone(nestedMapRecord(qzSemanticMetaData::kMaxNesting), kV632));
  // Far past the cap the depth has to be checked on the way down: a reader that recursed to the
  // bottom first could exhaust the stack.
  EXPECT_FALSE(loadAlone(nestedMapRecord(10000), kV632));
  EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "nested deeper than 64 levels"));
}

TEST_F(MetadataTest, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating) {
  qz::qzSemanticMetaData keyOwner;
  LogCapture log;
  for (std::int32_t code : {qzVariant::STRINGLIST, qzVariant::MAP, qzVariant::LIST}) {
    Bytes b;
    // The record ends right after a count of 2147483647. Even at one byte per element the stream
    // cannot hold that many, so comparing the count with the bytes left is enough to refuse it.
    b.marker().objectPart(keyOwner, true, "").u32(1).str("k").i32(code).i32(0x7FFFFFFF);
    EXPECT_FALSE(loadAlone(b.endRecord().data, kV632)) << code;
  }
  Bytes entries;
  entries.marker().objectPart(keyOwner, true, "").i32(-1);
  EXPECT_FALSE(loadAlone(entries.endRecord().data, kV632));
}

TEST_F(MetadataTest, DateTimeAndUserDataAreReportedByKeyAndComeBackEmpty) {
  qzPointer<qzSemanticMetaData> record = new qzSemanticMetaData();
  record->edit()["a text"] = "kept";
  record->edit()["when"] = qzVariant::DateTime(99);
  LogCapture log;
  // The save succeeds: a value without a stored form costs a warning that names its key, not the
  // whole record. The load warns again, so the loss is reported on both sides.
  const std::string bytes = saveAlone(record, kV632);
  EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "date-time value of key 'when' is written without its payload"));
  auto loaded = loadAlone(bytes, kV632);
  ASSERT_TRUE(loaded);
  const tMap& back = static_cast<qzSemanticMetaData*>(loaded.get())->get();
  EXPECT_EQ(back.find("a text")->second, qzVariant("kept"));
  EXPECT_TRUE(back.find("when")->second.isNull());
  EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "key 'when' has no payload"));
}

TEST_F(MetadataTest, AddAndDestroyMergesAndEmptiesTheSource) {
  qzSemanticMetaData record;
  record.edit()["name"] = "a";
  tMap more;
  more["name"] = "b";
  more["size"] = 3;
  record.addAndDestroy(more);
  EXPECT_EQ(record.get().find("name")->second.getType(), qzVariant::STRINGLIST);
  EXPECT_EQ(record.get().find("size")->second, qzVariant(3));
  // The key "size" is still in the source, which is why find can be dereferenced; its value has
  // been taken and is null.
  EXPECT_TRUE(more.find("size")->second.isNull());
  // A null target makes Clone create the object, which then belongs to the caller. No qzPointer
  // takes a reference to it here, so it is deleted by hand.
  qz::qzRttiInterface* clone = nullptr;
  ASSERT_TRUE(record.Clone(clone));
  EXPECT_EQ(static_cast<qzSemanticMetaData*>(clone)->get(), record.get());
  delete clone;
}

TEST_F(MetadataTest, WorldUnitsAndMultiScreenRecords) {
  qzPointer<qz::qzWorldUnitsMetaData> units = new qz::qzWorldUnitsMetaData();
  EXPECT_EQ(units->getValue(), 0.001);
  units->setValue(0.0254);
  auto loaded = loadAlone(saveAlone(units, kV632), kV632);
  ASSERT_TRUE(loaded);
  // An exact comparison: 0.0254 has no exact binary form, so passing through a 32-bit float on the
  // way would change it.
  EXPECT_EQ(static_cast<qz::qzWorldUnitsMetaData*>(loaded.get())->getValue(), 0.0254);
  qz::qzWorldUnitsMetaData other(2.0);
  EXPECT_TRUE(units->Equals(&other)) << "the value is not compared";

  qzPointer<qz::qzMultiScreenMetaData> screens = new qz::qzMultiScreenMetaData();
  screens->addCoordinates(0, 0);
  screens->addCoordinates(1920, -40);
  screens->setTotalSize(3840, 1080);
  screens->setMaster(true);
  const std::string screenBytes = saveAlone(screens, kV632);
  Bytes layout;
  // The x values come first as a counted run, then the y values with their own count, then the
  // total size. The points (0, 0) and (1920, -40) thus become 0, 1920 and 0, -40.
  layout.u32(2).i32(0).i32(1920).u32(2).i32(0).i32(-40).i32(3840).i32(1080);
  EXPECT_EQ(payloadOf(screenBytes, *screens), layout.data);
  loaded = loadAlone(screenBytes, kV632);
  ASSERT_TRUE(loaded);
  auto* back = static_cast<qz::qzMultiScreenMetaData*>(loaded.get());
  EXPECT_TRUE(back->Equals(screens));
  EXPECT_FALSE(back->isMaster()) << "the master flag is not stored";
  back->addCoordinates(5, 5);
  EXPECT_FALSE(back->Equals(screens));
  back->clear();
  // The loaded flag is false, so it is raised between two clears; the second clear would reveal a
  // reset of the flag.
  back->setMaster(true);
  back->clear();
  EXPECT_TRUE(back->isMaster());
  EXPECT_FALSE(back->hasCoordinates());
}

TEST_F(MetadataTest, DecalsRingThroughTenSlots) {
  for (bool replace : {true, false}) {
    qz::qzDecalMetadata decals;
    for (int i = 1; i <= 12; ++i) {
      qz::Decal decal;
      decal.mIndex = i;
      // Twelve decals meet ten slots. With replace, the 11th and 12th overwrite slots 0 and 1 and
      // the replacement index moves to 2. Without it they are dropped, slots 0 and 1 keep decals 1
      // and 2, and the index stays 0.
      decals.addDecal(decal, replace);
    }
    ASSERT_EQ(decals.getDecalNumber(), 10);
    EXPECT_EQ(decals.getDecal(0).mIndex, replace ? 11 : 1);
    EXPECT_EQ(decals.getDecal(1).mIndex, replace ? 12 : 2);
    EXPECT_EQ(decals.getReplacementIndex(), replace ? 2 : 0);
  }
  qz::qzDecalMetadata a, b;
  qz::Decal decal;
  decal.mBox[3] = std::numeric_limits<float>::quiet_NaN();
  a.addDecal(decal, false);
  b.addDecal(decal, false);
  EXPECT_FALSE(a.Equals(&b)) << "NaN differs from everything";
  qz::qzRttiInterface* target = &b;
  a.getDecal(0).mBox[3] = 1.0f;
  ASSERT_TRUE(a.Clone(target));
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_EQ(a.GetDiskUsed(qz::qzBaseStream()), 0);
}

TEST_F(MetadataTest, InstancesShareOneCountedDefinitionThroughTheStream) {
  qzPointer<qz::qzInstanceMetaData> alone = new qz::qzInstanceMetaData();
  EXPECT_EQ(alone->getInstanceDefId()->getInstanceCount(), 1u);

  qzPointer<qz::qzInstanceDefId> definition = new qz::qzInstanceDefId();
  definition->editComponentMd()["part"] = "bolt";
  std::vector<qzPointer<qz::qzInstanceMetaData>> records;
  qz::qzBaseStream stream;
  stream.SetVersion(kV632);
  for (int i = 0; i < 3; ++i) {
    records.emplace_back(new qz::qzInstanceMetaData(definition));
    records.back()->editInstanceMd()["index"] = i;
    stream.InsertTopLevel(records.back());
  }
  EXPECT_EQ(definition->getInstanceCount(), 3u);
  records.pop_back();
  // After pop_back the stream still holds the third record. It is destroyed when the stream lets
  // go here, and that takes it out of the definition's count, from 3 to 2.
  stream.RemoveAllToLevel();
  EXPECT_EQ(definition->getInstanceCount(), 2u);
  records.emplace_back(new qz::qzInstanceMetaData(definition));
  for (auto& record : records) stream.InsertTopLevel(record);
  const std::string bytes = saveToString(stream);
  ASSERT_FALSE(bytes.empty());

  qz::qzBaseStream reader;
  reader.SetVersion(kV632);
  ASSERT_TRUE(reader.Load(bytes.data(), bytes.size()));
  ASSERT_EQ(reader.GetObjectCount(), 3);
  // A plain pointer takes no reference, so the test does not raise the count of 3 expected below.
  // The reader keeps the records, and through them the definition, alive.
  const qz::qzInstanceDefId* shared = static_cast<qz::qzInstanceMetaData*>(reader.GetObjectAt(0))->getInstanceDefId();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<qz::qzInstanceMetaData*>(reader.GetObjectAt(i))->getInstanceDefId().get(), shared);
  EXPECT_EQ(shared->getInstanceCount(), 3u);
  // Only the three records hold it: the definitions their factories made
  // are gone (the leak checker of the sanitizer run sees any that stay).
  EXPECT_EQ(shared->GetReferences(), 3);
  EXPECT_EQ(shared->getComponentMd().find("part")->second, qzVariant("bolt"));

  LogCapture quiet;
  bool failed = false;
  EXPECT_FALSE(loadAlone(bytes, qzStreamVersion(6, 18), &failed));
  EXPECT_TRUE(failed) << "a 6.18 stream cannot hold instance records";
  EXPECT_TRUE(saveAlone(records[0], qzStreamVersion(6, 18)).empty());
  EXPECT_TRUE(saveAlone(definition, qzStreamVersion(6, 31)).empty()) << "definitions are written from 6.32";

  qz::qzRttiInterface* clone = nullptr;
  ASSERT_TRUE(records[0]->Clone(clone));
  qzPointer<qz::qzInstanceMetaData> cloned = static_cast<qz::qzInstanceMetaData*>(clone);
  // The clone takes over neither the instance data nor the shared definition: it starts empty,
  // with a definition of its own that counts one instance.
  EXPECT_TRUE(cloned->getInstanceMd().empty());
  EXPECT_NE(cloned->getInstanceDefId().get(), definition.get());
  EXPECT_EQ(cloned->getInstanceDefId()->getInstanceCount(), 1u);
}

TEST_F(MetadataTest, CadCapturesAreObjectsOfTheirOwnAndCopiesAreDeep) {
  qzPointer<qz::qzCadCaptureMetaData> record = new qz::qzCadCaptureMetaData();
  for (const char* name : {"front", "top"}) {
    qzPointer<qz::qzCadCapture> capture = new qz::qzCadCapture();
    capture->SetName(name);
    capture->mFirst = {1.0f, 2.0f, 3.0f};
    capture->mThird = {0.0f, 0.0f, -1.0f};
    record->editCaptures().push_back(capture);
  }
  qz::qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(record);
  const std::string bytes = saveToString(stream);
  Bytes expected;
  // The record's payload is a count and the keys of its captures; the captures follow as separate
  // objects in list order. The keys come from the live pointers, so the expected bytes must be
  // built from the very objects that were saved.
  expected.marker().objectPart(*record, true, "").u32(2).key(record->getCaptures()[0]).key(record->getCaptures()[1]);
  expected.endRecord();
  for (const auto& capture : record->getCaptures()) {
    expected.objectPart(*capture, true, capture->GetName()).f32(1).f32(2).f32(3).f32(0).f32(0).f32(0);
    expected.f32(0).f32(0).f32(-1).endRecord();
  }
  EXPECT_EQ(bytes, expected.data);
  auto loaded = loadAlone(bytes, kV632);
  ASSERT_TRUE(loaded);
  const auto& back = static_cast<qz::qzCadCaptureMetaData*>(loaded.get())->getCaptures();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1]->GetName(), "top");
  EXPECT_EQ(back[1]->mThird, (Wm4::Vector3<float>(0.0f, 0.0f, -1.0f)));

  qz::qzCadCaptureMetaData copy(*record);
  // Changing the original after the copy tells a deep copy from a shared capture, which would read
  // 9 here.
  record->editCaptures()[0]->mFirst = {9.0f, 9.0f, 9.0f};
  EXPECT_EQ(copy.getCaptures()[0]->mFirst, (Wm4::Vector3<float>(1.0f, 2.0f, 3.0f)));
  EXPECT_EQ(copy.getCaptures()[0]->GetName(), "front");

  qz::qzRttiInterface* clone = nullptr;
  ASSERT_TRUE(record->Clone(clone));
  qzPointer<qz::qzCadCaptureMetaData> cloned = static_cast<qz::qzCadCaptureMetaData*>(clone);
  EXPECT_EQ(cloned->getCaptures()[1]->GetName(), "top");
  EXPECT_EQ(cloned->getCaptures()[1]->mFirst, (Wm4::Vector3<float>(0.0f, 0.0f, 0.0f)));
  qz::qzSemanticMetaData otherKind;
  qz::qzRttiInterface* wrong = &otherKind;
  EXPECT_FALSE(record->Clone(wrong));

  qz::qzBaseStream old;
  old.SetVersion(qzStreamVersion(6, 30));
  EXPECT_EQ(record->getCaptures()[0]->GetDiskUsed(old), 0);
  EXPECT_EQ(record->GetDiskUsed(old), 0);
  LogCapture quiet;
  EXPECT_TRUE(saveAlone(record, qzStreamVersion(6, 31)).empty());
  EXPECT_FALSE(loadAlone(saveAlone(record->getCaptures()[0], kV632), qzStreamVersion(6, 30)));
}

TEST_F(MetadataTest, TruncatedRecordsFailCleanly) {
  // A list inside a map inside the record's own map lets cuts fall within counts, keys, type codes
  // and values at several depths.
  auto semantic = holding(qzVariant(tMap{}));
  tMap inner;
  inner["list"] = tList{};
  inner["list"].editList().push_back(qzVariant("a"));
  semantic->edit()["inner"] = inner;
  semantic->edit()["n"] = 3.5;
  expectEveryTruncationFailsOrEndsOnARecord(semantic, kV632);

  qzPointer<qz::qzInstanceMetaData> instance = new qz::qzInstanceMetaData();
  instance->editInstanceMd()["id"] = 4;
  expectEveryTruncationFailsOrEndsOnARecord(instance, kV632);

  qzPointer<qz::qzCadCaptureMetaData> captures = new qz::qzCadCaptureMetaData();
  // The capture adds a second object to the stream, so a cut can also fall between two complete
  // records.
  captures->editCaptures().emplace_back(new qz::qzCadCapture());
  expectEveryTruncationFailsOrEndsOnARecord(captures, kV632);

  qzPointer<qz::qzMultiScreenMetaData> screens = new qz::qzMultiScreenMetaData();
  screens->addCoordinates(1, 2);
  expectEveryTruncationFailsOrEndsOnARecord(screens, kV632);
}

} // namespace
