/*
 * Saves small object graphs through qzBaseStream, compares the bytes with records built by hand,
 * and loads them back into a second stream. A saved buffer holds a marker before each top-level
 * object and one record per object. References are stored as keys, so a load first reads the
 * records, then links keys to objects, then runs the post-link step. Other tests damage or cut
 * such buffers, swap the factory registered for a type name, or check what the stream owns and
 * releases. The fixture compares the set of live holders before and after each test, so an
 * unbalanced reference count fails the test even when its own checks pass.
 */
#include "QzLogCapture.h"
#include "SceneTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzDataStreamLoader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

namespace {

using namespace qztest;
using qz::qzPointer;
using qz::qzStreamVersion;

// Default version of these tests. Records of this version carry a size field, and core settings
// end with their two shadow modes; the cases at 5.19 have neither.
constexpr qzStreamVersion kV632(6, 32);

class ObjectStreamTest : public ::testing::Test {
protected:
  // The count is compared with itself and not with zero, so holders that were alive before the
  // test do not matter.
  void SetUp() override { mLiveBefore = TestHolder::sLive.size(); }
  // Pointers and streams local to a test body are destroyed before this runs, so a holder that is
  // still alive here has a reference nobody gave back.
  void TearDown() override { EXPECT_EQ(TestHolder::sLive.size(), mLiveBefore) << "holders leaked"; }

  /// Loads bytes into a new stream of the version; the stream keeps the
  /// top-level objects.
  static bool load(qzBaseStream& stream, const std::string& bytes, qzStreamVersion version = kV632) {
    // The version has to be set before loading: the buffer begins directly with a marker or record
    // and does not say which layout it uses.
    stream.SetVersion(version);
    return stream.Load(bytes.data(), bytes.size());
  }

  SceneRegistry mRegistry;
  std::size_t mLiveBefore = 0;
};

// Returns an object that nothing references yet; the caller must put it in a qzPointer or a
// reference list. A null in refs becomes an empty slot, which is written as a null key.
TestHolder* holder(const std::string& name, std::vector<qz::qzObject*> refs = {}) {
  auto* object = new TestHolder();
  object->SetName(name);
  for (auto* ref : refs) object->refs.emplace_back(ref);
  return object;
}

TEST_F(ObjectStreamTest, SharedObjectIsWrittenOnceInFirstVisitOrderAndResolvesToOneObject) {
  qzPointer<TestHolder> shared(holder("shared"));
  qzPointer<TestHolder> middle(holder("middle", {shared, nullptr}));
  // The shared holder is reachable both through middle and directly from root, so a writer that
  // did not remember visited objects would write it twice.
  qzPointer<TestHolder> root(holder("root", {middle, shared}));
  root->tag = 7;

  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);
  ASSERT_EQ(stream.GetOrderedQuantity(), 3);
  EXPECT_EQ(stream.GetOrderedObject(0), root.get());
  EXPECT_EQ(stream.GetOrderedObject(1), middle.get());
  EXPECT_EQ(stream.GetOrderedObject(2), shared.get());
  // An index one past the last object gives null.
  EXPECT_EQ(stream.GetOrderedObject(3), nullptr);

  // The announced size: the marker and every record once.
  Bytes expected;
  // A holder's own data is the number of references, their keys and then the tag. The targets'
  // records come later in the buffer, so keys can be resolved only after all records are read.
  expected.marker().objectPart(*root, true, "root").i32(2).key(middle).key(shared).i32(7).endRecord();
  expected.objectPart(*middle, true, "middle").i32(2).key(shared).key(nullptr).i32(0).endRecord();
  expected.objectPart(*shared, true, "shared").i32(0).i32(0).endRecord();
  EXPECT_EQ(bytes, expected.data);
  // The 13 is the marker: a length of 4 bytes and the 9 characters of "Top Level". GetDiskUsed has
  // to cover each record completely for this sum to match.
  EXPECT_EQ(bytes.size(), std::size_t(13 + root->GetDiskUsed(stream) + middle->GetDiskUsed(stream) +
                                      shared->GetDiskUsed(stream)));

  qzBaseStream reader;
  ASSERT_TRUE(load(reader, bytes));
  // Three records were read, but only the one that follows a marker counts as a top-level object.
  ASSERT_EQ(reader.GetObjectCount(), 1);
  auto* root2 = static_cast<TestHolder*>(reader.GetObjectAt(0));
  ASSERT_TRUE(root2->IsExactly(TestHolder::TYPE));
  EXPECT_NE(root2, root.get());
  EXPECT_EQ(root2->GetName(), "root");
  EXPECT_EQ(root2->tag, 7);
  auto* middle2 = static_cast<TestHolder*>(root2->refs[0].get());
  ASSERT_NE(middle2, nullptr);
  EXPECT_EQ(middle2->GetName(), "middle");
  // Both paths must lead to the same object, not to two equal copies.
  EXPECT_EQ(middle2->refs[0].get(), root2->refs[1].get());
  EXPECT_EQ(middle2->refs[0]->GetName(), "shared");
  // One reference comes from middle2 and one from root2. A higher count would mean that the load
  // kept a reference of its own.
  EXPECT_EQ(middle2->refs[0]->GetReferences(), 2);
  EXPECT_EQ(middle2->refs[1], nullptr);
  EXPECT_EQ(reader.GetObjectAt(1), nullptr);
}

TEST_F(ObjectStreamTest, EveryClassAndVersionBranchWritesWhatItAnnouncesAndReadsBack) {
  // One object to write at one version. The golden function receives the very object that make
  // created, because the expected keys are taken from the addresses of that object and its
  // controllers.
  struct Case {
    const char* label;
    qzStreamVersion version;
    std::function<qz::qzObject*()> make;
    std::function<void(Bytes&, const qz::qzObject&)> golden;
  };
  const Case cases[] = {
      {"holder from 6.0, name and controllers", qzStreamVersion(6, 0),
       [] {
         TestHolder* h = holder("named");
         h->tag = -3;
         auto* c = new TestController();
         c->SetName("spin");
         h->AttachController(c);
         // The null controller keeps its slot: the expected record announces 2 controllers and
         // writes a null key for the second.
         h->AttachController(nullptr);
         return h;
       },
       [](Bytes& b, const qz::qzObject& o) {
         const auto& h = static_cast<const TestHolder&>(o);
         b.marker().objectPart(h, true, "named", 2).key(h.controllers[0]).key(nullptr).i32(0).i32(-3).endRecord();
         b.objectPart(*h.controllers[0], true, "spin").endRecord();
       }},
      {"holder below 6.0: no record size, no tag", qzStreamVersion(5, 19),
       [] {
         TestHolder* h = holder("old");
         // The tag is set to a value other than zero so that the test would notice it in the
         // bytes; the expected 5.19 record ends after the reference count.
         h->tag = 9;
         return h;
       },
       [](Bytes& b, const qz::qzObject& o) { b.marker().objectPart(o, false, "old").i32(0).endRecord(); }},
      {"core settings at 6.32", kV632,
       [] {
         auto* s = new qz::qzCoreSettings();
         s->addLightItem({"sun", 1.5f, 2.5f, 3.5f, true});
         s->addGlowingItem("lamp");
         s->addRTTItem({"mirror", "cam", 1, 2, 3});
         s->setHDShadowMode(4);
         s->setLDShadowMode(5);
         return s;
       },
       [](Bytes& b, const qz::qzObject& o) {
         // The light's fields are not written in the order of the initializer: after the name come
         // the flag, then 3.5, then 1.5 and 2.5.
         b.marker().objectPart(o, true, "").u32(1).str("sun").u8(1).f32(3.5f).f32(1.5f).f32(2.5f);
         b.u32(1).str("lamp").i32(100).i32(0).f32(0.001f).i32(1).f32(1.0f).i32(0).u8(0);
         // The three numbers of this item precede its strings, and "cam" is written before
         // "mirror", the reverse of the initializer.
         b.u32(1).u32(1).u32(2).u32(3).str("cam").str("mirror");
         b.u8(1).u8(0).u8(0).u8(1).u32(0).u32(0).u32(5).u32(30).u32(800).u32(600).u32(320).u32(240);
         // The shadow modes 4 and 5 set above close the record. The 5.19 case below stops at 320
         // and 240 instead.
         b.u32(4).u32(5).endRecord();
       }},
      {"core settings at 5.19: no shadow modes", qzStreamVersion(5, 19),
       [] { return new qz::qzCoreSettings(); },
       [](Bytes& b, const qz::qzObject& o) {
         // The first two zeros are the empty light and glowing lists. The values that follow the
         // glowing list are written even when it has no items.
         b.marker().objectPart(o, false, "").u32(0).u32(0).i32(100).i32(0).f32(0.001f).i32(1).f32(1.0f);
         b.i32(0).u8(0).u32(0).u8(1).u8(0).u8(0).u8(1).u32(0).u32(0).u32(5).u32(30);
         b.u32(800).u32(600).u32(320).u32(240).endRecord();
       }},
      {"Matrix3d array", kV632,
       [] {
         auto* data = new Wm4::Matrix3<double>[2];
         // Spreads i over matrix, row and column: i = 14 gives matrix 1, row 1, column 2 and the
         // value 7. The expected bytes are then simply the 18 values in order of i, so swapped
         // rows and columns would show.
         for (int i = 0; i < 18; ++i) data[i / 9][(i % 9) / 3][i % 3] = 0.5 * i;
         return new qz::qzMatrix3dArray(2, data);
       },
       [](Bytes& b, const qz::qzObject& o) {
         b.marker().objectPart(o, true, "").i32(2);
         for (int i = 0; i < 18; ++i) b.f64(0.5 * i);
         b.endRecord();
       }},
      {"values of every encoding", kV632,
       [] {
         auto* v = new TestValues();
         v->transformation.SetTranslate({1, 2, 3});
         v->plane = Wm4::Plane3<double>({0, 0, 1}, -2.5);
         v->vector = {4, 5, 6};
         v->quaternion = Wm4::Quaternion<float>(1, 0, 0, 0);
         v->color = Wm4::ColorRGBA(0.25f, 0.5f, 0.75f, 1);
         v->matrix = Wm4::Matrix2<double>(1, 2, 3, 4);
         v->flags[1] = true;
         v->text = "hi";
         v->small = -2;
         v->byte = 200;
         // Every byte of this value is different, so a lost half or a changed byte order cannot go
         // unnoticed.
         v->wide = 0x0102030405060708ull;
         // The setr form puts its first argument in the lowest lane, so the lanes lie in memory as
         // 1, 2, 3, 4, the order expected in the file.
         v->lanes = _mm_setr_ps(1, 2, 3, 4);
         return v;
       },
       [](Bytes& b, const qz::qzObject& o) {
         b.marker().objectPart(o, true, "");
         // The rotation part of the transformation, still the 3x3 identity because only a
         // translation was set.
         for (float m : {1, 0, 0, 0, 1, 0, 0, 0, 1}) b.f32(m);
         // Translation, then scale, then three flag bytes.
         b.f32(1).f32(2).f32(3).f32(1).f32(1).f32(1).u8(0).u8(1).u8(1);  // identity flag cleared
         // The plane writes its normal before its constant, as doubles; the vector and the
         // quaternion follow as floats.
         b.f64(0).f64(0).f64(1).f64(-2.5).f32(4).f32(5).f32(6).f32(1).f32(0).f32(0).f32(0);
         b.f32(0.25f).f32(0.5f).f32(0.75f).f32(1).f64(1).f64(2).f64(3).f64(4);
         b.u8(0).u8(1).u8(0).str("hi").raw(std::int16_t(-2)).u8(200).raw(std::uint64_t(0x0102030405060708ull));
         b.f32(1).f32(2).f32(3).f32(4);
         b.endRecord();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Takes the first reference to the new object and deletes it at the end of the round, also
    // when an assertion leaves the test early.
    qzPointer<qz::qzObject> object(c.make());
    qzBaseStream stream;
    stream.SetVersion(c.version);
    stream.InsertTopLevel(object);
    const std::string bytes = saveToString(stream);
    Bytes expected;
    c.golden(expected, *object);
    EXPECT_EQ(bytes, expected.data);
    // Starts from the marker's 13 bytes and adds what each visited object announces. This checks
    // GetDiskUsed separately from the bytes: a class could write the right data and still announce
    // a wrong size.
    int announced = 13;
    for (int i = 0; i < stream.GetOrderedQuantity(); ++i)
      announced += stream.GetOrderedObject(i)->GetDiskUsed(stream);
    EXPECT_EQ(bytes.size(), std::size_t(announced));

    qzBaseStream reader;
    ASSERT_TRUE(load(reader, bytes, c.version));
    ASSERT_EQ(reader.GetObjectCount(), 1);
    EXPECT_TRUE(reader.GetObjectAt(0)->IsExactlyTypeOf(object));
    EXPECT_TRUE(reader.GetObjectAt(0)->Equals(object));
    // Written again, the loaded object gives the same bytes but for the keys.
    qzBaseStream again;
    again.SetVersion(c.version);
    again.InsertTopLevel(reader.GetObjectAt(0));
    EXPECT_EQ(saveToString(again).size(), bytes.size());
  }
}

TEST_F(ObjectStreamTest, ValuesComeBackAsWritten) {
  qzPointer<TestValues> values(new TestValues());
  values->transformation.SetScale({2, 2, 2});
  values->transformation.SetTranslate({1, -1, 0.5f});
  values->plane = Wm4::Plane3<double>({0.6, 0.8, 0}, 3);
  values->flags[0] = values->flags[2] = true;
  // A zero byte inside the text shows that strings are stored by length; treating it as a
  // terminated string would leave only "a".
  values->text = std::string("a\0b", 3);
  values->wide = ~0ull;
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(values);
  std::string bytes = saveToString(stream);
  // Any non-zero byte reads as true (the middle flag was written false).
  const std::size_t flagsAt = bytes.size() - 16 - 11 - 4 - 3 - 3;
  // The offset is counted back from the end: 16 bytes of lanes, 11 for small, byte and wide (2 + 1
  // + 8), 4 for the text's length, 3 for its characters and 3 flags. It names the first flag, so
  // one further is the middle flag.
  bytes[flagsAt + 1] = 0x7F;
  qzBaseStream reader;
  ASSERT_TRUE(load(reader, bytes));
  const auto& read = *static_cast<TestValues*>(reader.GetObjectAt(0));
  EXPECT_EQ(read.transformation, values->transformation);
  EXPECT_EQ(read.plane.Normal, values->plane.Normal);
  EXPECT_EQ(read.plane.Constant, 3.0);
  EXPECT_TRUE(read.flags[0]);
  EXPECT_TRUE(read.flags[1]);
  EXPECT_TRUE(read.flags[2]);
  EXPECT_EQ(read.text, values->text);
  EXPECT_EQ(read.wide, ~0ull);
}

TEST_F(ObjectStreamTest, UnknownTypesAreSkippedFromSixZeroAndFatalBefore) {
  // The float array is visited before the holder "after". Finding "after" intact later proves that
  // the reader continued exactly at the end of the record it skipped.
  auto makeBytes = [](qzStreamVersion version) {
    qzPointer<TestHolder> root(holder("root", {new qz::qzFloatArray(), nullptr}));
    root->refs[1] = holder("after");
    qzBaseStream stream;
    stream.SetVersion(version);
    stream.InsertTopLevel(root);
    return saveToString(stream);
  };
  const std::string v6 = makeBytes(qzStreamVersion(6, 0));
  const std::string v5 = makeBytes(qzStreamVersion(5, 31));
  // The factory is removed only once both buffers exist, so the same type is known when writing
  // and unknown when reading.
  qz::qzFloatArray::UnRegisterFactory();

  qzBaseStream reader;
  ::testing::internal::CaptureStdout();
  const bool loaded = load(reader, v6, qzStreamVersion(6, 0));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(out, "Skipping object type qzCore.qzFloatArray\n");
  auto* root = static_cast<TestHolder*>(reader.GetObjectAt(0));
  // The key of a skipped record resolves to null, and the reference list keeps its length, so the
  // second reference is still at index 1.
  EXPECT_EQ(root->refs[0], nullptr);
  ASSERT_NE(root->refs[1], nullptr);
  EXPECT_EQ(root->refs[1]->GetName(), "after");

  ::testing::internal::CaptureStderr();
  // Records before 6.0 have no size field, so the reader cannot tell where an unknown one ends and
  // has to give up.
  EXPECT_FALSE(load(reader, v5, qzStreamVersion(5, 31)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "qzBaseStream error : cannot find the factory function. \n"
            "Make sure you have called RegisterFactory() to the each class in the init library function.\n");
  EXPECT_EQ(reader.GetObjectCount(), 1);  // the root was read before the unknown record

  // A skipped record must fit: its size covers at least the name, the size
  // field and the key, and no more than what is left.
  const std::size_t sizeAt = v6.find("qzCore.qzFloatArray") + 19;
  // The first value, 26, is below the smallest size a record can have. The second is the length of
  // the whole buffer, which is too large because the marker and the root's record already lie
  // before this one.
  for (std::uint32_t badSize : {std::uint32_t(19 + 7), std::uint32_t(v6.size())}) {
    SCOPED_TRACE(badSize);
    std::string damaged = v6;
    std::memcpy(&damaged[sizeAt], &badSize, 4);
    LogCapture log;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load(reader, damaged, qzStreamVersion(6, 0)));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "Damaged object stream"));
  }
  // Registration belongs to the class and not to a stream, so the factory removed above has to be
  // put back.
  qz::qzFloatArray::RegisterFactory();
}

// The argument serves only to deduce the list of types; its value is unused. The objects come back
// in list order and without references, so the caller must hand them to an owner.
template <class... Arrays> std::vector<qz::qzObject*> oneArrayOfEach(ArrayList<Arrays...>) {
  return {new Arrays()...};
}

TEST_F(ObjectStreamTest, RecordsOfManyClassesInTurnEachLoadAsTheirOwnClass) {
  // Twice the 21 array classes in the same order, then once backwards: every
  // name comes back after many others were looked up.
  std::vector<qz::qzObject*> arrays = oneArrayOfEach(AllArrays());
  // New objects are needed for each pass, since an object that is already in the graph would get
  // no second record. Where the backward pass begins, the same class also occurs twice in a row.
  const std::vector<qz::qzObject*> again = oneArrayOfEach(AllArrays()), backwards = oneArrayOfEach(AllArrays());
  arrays.insert(arrays.end(), again.begin(), again.end());
  arrays.insert(arrays.end(), backwards.rbegin(), backwards.rend());
  qzPointer<TestHolder> root(holder("root", arrays));
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);

  qzBaseStream reader;
  ASSERT_TRUE(load(reader, bytes));
  const auto* loaded = static_cast<const TestHolder*>(reader.GetObjectAt(0));
  ASSERT_EQ(loaded->refs.size(), arrays.size());
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    SCOPED_TRACE(arrays[i]->GetType().GetName());
    ASSERT_NE(loaded->refs[i], nullptr);
    // Compares by position, so a factory looked up for the wrong name fails at the index
    // concerned, and the trace names the class.
    EXPECT_TRUE(loaded->refs[i]->IsExactlyTypeOf(arrays[i]));
  }
}

TEST_F(ObjectStreamTest, LoadedObjectsThatNothingHoldsAreDeleted) {
  qzPointer<TestHolder> kept(holder("kept"));
  qzPointer<TestHolder> orphan(holder("orphan"));
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(kept);
  stream.InsertTopLevel(orphan);
  std::string bytes = saveToString(stream);
  // Without its marker the second record is an object nobody refers to.
  const std::size_t second = bytes.rfind(std::string("\x09\0\0\0Top Level", 13));
  // The search runs from the end, so it finds the marker of the second object. Offset 0 would be
  // the first marker, and cutting that one would orphan the wrong object.
  ASSERT_NE(second, 0u);
  bytes.erase(second, 13);
  // This count already includes the two originals, which stay alive in their pointers.
  const std::size_t before = TestHolder::sLive.size();
  qzBaseStream reader;
  ASSERT_TRUE(load(reader, bytes));
  EXPECT_EQ(reader.GetObjectCount(), 1);
  // Both records were read and created a holder, but only the top-level one may be left after the
  // load.
  EXPECT_EQ(TestHolder::sLive.size(), before + 1);
}

TEST_F(ObjectStreamTest, ALoadResolvesNoKeyOfAnEarlierLoadOnTheSameStream) {
  qzPointer<TestHolder> shared(holder("shared"));
  qzPointer<TestHolder> first(holder("first", {shared}));
  qzPointer<TestHolder> second(holder("second", {shared}));
  Bytes records;
  records.marker().objectPart(*first, true, "first").i32(1).key(shared).i32(0).endRecord();
  records.objectPart(*shared, true, "shared").i32(0).i32(0).endRecord();
  Bytes alone;
  // Names the shared key but carries no record for it, so only a leftover of an earlier load could
  // supply an object.
  alone.marker().objectPart(*second, true, "second").i32(1).key(shared).i32(0).endRecord();
  // The first load breaks off after its records, before any link: the
  // shared key is still counted when that load ends.
  const std::string broken = records.data + std::string("\x40\0\0\0", 4);
  qzBaseStream stream;
  // The cast to const gives both list elements the same pointer type. The stream is deliberately
  // kept across the rounds, because the test is about state that survives a load.
  for (const std::string* firstLoad : {&std::as_const(records.data), &broken}) {
    SCOPED_TRACE(firstLoad == &broken ? "after a failed load" : "after a load");
    // The four extra bytes of the broken buffer announce a string of 64 characters that is not
    // there, so only the intact buffer loads.
    EXPECT_EQ(load(stream, *firstLoad), firstLoad == &records.data);
    ASSERT_TRUE(load(stream, alone.data));
    ASSERT_EQ(stream.GetObjectCount(), 1);
    auto* loaded = static_cast<TestHolder*>(stream.GetObjectAt(0));
    EXPECT_EQ(loaded->GetName(), "second");
    ASSERT_EQ(loaded->refs.size(), 1u);
    // The slot is there but empty: an unresolved key does not fail the load.
    EXPECT_EQ(loaded->refs[0], nullptr);
  }
}

TEST_F(ObjectStreamTest, EmptyNamesKeepTheDefaultAndPostLinkFailuresAreReported) {
  qzPointer<TestHolder> root(holder(""));
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);

  // Set only after saving, so the buffer holds an empty name. Were the empty name applied on
  // loading, it would erase this preset.
  TestHolder::sDefaultName = "preset";
  qzBaseStream reader;
  const bool loaded = load(reader, bytes);
  // Reset before the assertion, which may leave the test; the static default would otherwise reach
  // holders created by later tests.
  TestHolder::sDefaultName.clear();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(static_cast<TestHolder*>(reader.GetObjectAt(0))->GetName(), "preset");

  // A post-link failure is reported and the load goes on.
  struct Failing : TestHolder {
    Failing() { failPostLink = true; }
    // A factory creates the object and also reads its record, passing a new link that ties the
    // object to the keys it reads.
    static qzRttiInterface* Factory(qzBaseStream& s) {
      auto* object = new Failing();
      object->Load(s, new qzLink(object));
      return object;
    }
  };
  // The derived class keeps TestHolder's type, and the records carry that type's name, so the
  // replacement is registered under the same name after the existing factory is removed.
  qzRttiInterface::UnregisterFactoryFunction(TestHolder::TYPE.GetName());
  qzRttiInterface::RegisterFactoryFunction(TestHolder::TYPE.GetName(), &Failing::Factory);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(load(reader, bytes));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "qzBaseStream error : cannot post link object\n");
  EXPECT_EQ(reader.GetObjectCount(), 1);
  reader.RemoveAllToLevel();
}

// No controllers, one reference after the object part.
class Plain : public qz::qzObjectWithoutControllers<qz::qzObject> {
public:
  // The name has to match the type name in the hand-built record, since the factory is found by
  // it.
  inline static const qzRtti TYPE{"test.Plain", &qz::qzObject::TYPE};
  const qzRtti& GetType() const override { return TYPE; }
  // Reads the object part first and then one key. The key cannot be turned into an object yet,
  // because the record it names may come later, so it is queued on the link.
  void Load(qzBaseStream& stream, qzLink* link) override {
    qz::qzObject::Load(stream, link);
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    stream.addObjectReference(link, key);
  }
  // Keys come back in the order in which Load queued them. The base class must therefore take its
  // own first, or this class would receive a key that belongs to the base.
  void Link(qzBaseStream& stream, qzLink* link) override {
    qz::qzObject::Link(stream, link);
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    // The type is checked before the cast because the key comes from the file. A missing object or
    // one of another kind leaves the reference null.
    ref = object && object->IsDerived(qz::qzObject::TYPE) ? static_cast<qz::qzObject*>(object) : nullptr;
  }
  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* object = new Plain();
    object->Load(stream, new qzLink(object));
    return object;
  }
  // Holds a reference, so the object named by the key outlives the load.
  qzPointer<qz::qzObject> ref;
};

TEST_F(ObjectStreamTest, ControllersOfAClassThatHoldsNoneAreDropped) {
  // A record that names a controller for a class that holds none must not
  // shift the keys that follow, and the controller, held by nothing, goes.
  qzRttiInterface::RegisterFactoryFunction(Plain::TYPE.GetName(), &Plain::Factory);
  // The keys are arbitrary distinct numbers used only to match references with records; nothing
  // exists at these addresses.
  const auto* plainKey = reinterpret_cast<const void*>(0x1000);
  const auto* controllerKey = reinterpret_cast<const void*>(0x2000);
  const auto* holderKey = reinterpret_cast<const void*>(0x3000);
  Bytes b;
  // The record names one controller and then the reference that Plain reads. If the controller key
  // stayed queued, Plain::Link would take 0x2000 where it expects 0x3000.
  b.marker().beginRecord("test.Plain", true).key(plainKey).str("").u32(1).key(controllerKey).key(holderKey).endRecord();
  b.beginRecord("test.Controller", true).key(controllerKey).str("c").u32(0).endRecord();
  b.beginRecord("test.Holder", true).key(holderKey).str("h").u32(0).i32(0).i32(0).endRecord();
  qzBaseStream reader;
  ASSERT_TRUE(load(reader, b.data));
  auto* plain = static_cast<Plain*>(reader.GetObjectAt(0));
  ASSERT_TRUE(plain->IsExactly(Plain::TYPE));
  ASSERT_NE(plain->ref, nullptr);
  EXPECT_EQ(plain->ref->GetName(), "h");
  reader.RemoveAllToLevel();
}

TEST_F(ObjectStreamTest, AControllerKeyThatNamesAnotherKindResolvesToNoController) {
  // A damaged or foreign file may point a controller slot at any object;
  // using it as a controller would call through the wrong class.
  const auto* holderKey = reinterpret_cast<const void*>(0x1000);
  const auto* otherKey = reinterpret_cast<const void*>(0x2000);
  const auto* controllerKey = reinterpret_cast<const void*>(0x3000);
  Bytes b;
  // Slot 0 points at a holder and slot 1 at a real controller, so the bad slot comes first and
  // must not affect the good one.
  b.marker().beginRecord("test.Holder", true).key(holderKey).str("h").u32(2).key(otherKey).key(controllerKey)
      .i32(0).i32(0).endRecord();
  b.beginRecord("test.Holder", true).key(otherKey).str("not a controller").u32(0).i32(0).i32(0).endRecord();
  b.beginRecord("test.Controller", true).key(controllerKey).str("c").u32(0).endRecord();
  qzBaseStream reader;
  ASSERT_TRUE(load(reader, b.data));
  auto* loaded = static_cast<TestHolder*>(reader.GetObjectAt(0));
  // The rejected slot stays as null instead of being removed, so the controller keeps index 1.
  ASSERT_EQ(loaded->GetControllerQuantity(), 2);
  EXPECT_EQ(loaded->GetController(0), nullptr);
  ASSERT_NE(loaded->GetController(1), nullptr);
  EXPECT_EQ(loaded->GetController(1)->GetName(), "c");
  EXPECT_EQ(loaded->GetObjectByName("not a controller"), nullptr);
  reader.RemoveAllToLevel();
}

TEST_F(ObjectStreamTest, APostLinkThatLetsGoOfALoadedObjectFreesItOnlyAtTheEnd) {
  // Classes may drop references once linked (a converted or unsupported
  // child); the object let go is still in the stream's list of links.
  struct Dropping : TestHolder {
    // Clearing the list gives up the child's last regular reference while the stream may still
    // have to run the child's own post-link step.
    bool PostLink() override {
      refs.clear();
      return TestHolder::PostLink();
    }
    static qzRttiInterface* Factory(qzBaseStream& s) {
      auto* object = new Dropping();
      object->Load(s, new qzLink(object));
      return object;
    }
  };
  qzPointer<TestHolder> child(holder("child"));
  qzPointer<TestHolder> root(holder("root", {child}));
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);

  qzRttiInterface::UnregisterFactoryFunction(TestHolder::TYPE.GetName());
  qzRttiInterface::RegisterFactoryFunction(TestHolder::TYPE.GetName(), &Dropping::Factory);
  const std::size_t before = TestHolder::sLive.size();
  qzBaseStream reader;
  ASSERT_TRUE(load(reader, bytes));
  ASSERT_EQ(reader.GetObjectCount(), 1);
  // Only the top-level list still holds the root; the references taken for the duration of the
  // load are gone.
  EXPECT_EQ(reader.GetObjectAt(0)->GetReferences(), 1);
  EXPECT_EQ(TestHolder::sLive.size(), before + 1) << "the child let go of is deleted";
  reader.RemoveAllToLevel();
}

TEST_F(ObjectStreamTest, WrongAnnouncedSizeFailsTheSave) {
  // One byte too many and one too few are different situations: a buffer with an unused rest, and
  // one that the records do not fit into.
  for (int error : {1, -1}) {
    SCOPED_TRACE(error);
    qzPointer<TestHolder> root(holder("root"));
    root->diskUsedError = error;
    qzBaseStream stream;
    stream.SetVersion(kV632);
    stream.InsertTopLevel(root);
    // Deliberately meaningless start values, never dereferenced, which show that a failed Save
    // resets both outputs to null and zero.
    char* buffer = reinterpret_cast<char*>(1);
    std::uint64_t size = 5;
    EXPECT_FALSE(stream.Save(buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);

    // The two-step save: the first call returns the announced size, the caller provides that much
    // memory, and the second call fills it. The second call can compare the bytes written with the
    // announcement only at this point.
    const int announced = stream.initializeClientBufferSave();
    std::string memory(std::size_t(announced), '\0');
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(stream.finalizeClientBufferSave(memory.data(), announced));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("The buffer is not exactly filled : "),
              std::string::npos);
  }
  // The counterpart with a correct size: the two-step save must succeed and give the same bytes as
  // the ordinary save.
  qzPointer<TestHolder> root(holder("root"));
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(root);
  const int announced = stream.initializeClientBufferSave();
  std::string memory(std::size_t(announced), '\0');
  EXPECT_TRUE(stream.finalizeClientBufferSave(memory.data(), announced));
  EXPECT_EQ(memory, saveToString(stream));
}

TEST_F(ObjectStreamTest, TopLevelListHoldsOneReferenceEach) {
  qzPointer<TestHolder> a(holder("a"));
  qzBaseStream stream;
  EXPECT_FALSE(stream.InsertTopLevel(nullptr));
  EXPECT_TRUE(stream.InsertTopLevel(a));
  EXPECT_FALSE(stream.InsertTopLevel(a));
  // One reference from the local pointer and one from the stream; the refused second insertion
  // must not have added another.
  EXPECT_EQ(a->GetReferences(), 2);
  EXPECT_TRUE(stream.IsTopLevel(a));
  EXPECT_EQ(stream.GetObjectAt(-1), nullptr);
  EXPECT_TRUE(stream.RemoveTopLevel(a));
  EXPECT_FALSE(stream.RemoveTopLevel(a));
  EXPECT_EQ(a->GetReferences(), 1);
  stream.InsertTopLevel(a);
  {
    qzBaseStream copy(stream);
    EXPECT_EQ(a->GetReferences(), 3);
    // Assignment has to release the list the copy already holds as well as take the new one.
    // Without the release the count would be 4.
    copy = stream;
    EXPECT_EQ(a->GetReferences(), 3);
  }
  EXPECT_EQ(a->GetReferences(), 2);
}

// A graph with every kind of record: names, controllers, shared arrays,
// settings with lists, values.
qz::qzObject* richGraph() {
  // The root is returned without references, so the caller must hold it in a qzPointer, which then
  // keeps the whole graph alive.
  TestHolder* root = holder("root");
  auto* controller = new TestController();
  controller->SetName("c");
  root->AttachController(controller);
  auto* points = new Wm4::Vector3<float>[3]();
  // Referenced by both the child and the root, so the graph contains an object that gets one
  // record but two keys.
  auto* array = new qz::qzVector3fArray(3, points);
  auto* settings = new qz::qzCoreSettings();
  settings->addLightItem({"l", 1, 2, 3, true});
  settings->addRTTItem({"a", "b", 1, 2, 3});
  auto* values = new TestValues();
  values->text = "text";
  root->refs.emplace_back(holder("child", {array, settings}));
  root->refs.emplace_back(array);
  root->refs.emplace_back(values);
  // A scene branch: a node with an empty slot and a leaf carrying metadata,
  // a render state and both buffers.
  auto* node = new qz::qzNode();
  auto* leaf = new TestLeaf();
  leaf->mModelBound.setBoxExtent(Wm4::Vector3<float>(1, 2, 2));
  leaf->setMetadata(new TestMetadata<5>());
  leaf->setGlobalState(new TestState());
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetUserShortChannels(0, 2);
  leaf->mVertices = new qz::qzVertexBuffer(layout, 3);
  leaf->mIndices = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_32);
  (*leaf->mIndices)[5] = 300;
  // Only the second of the two slots is filled, which puts a null child before a real one.
  node->setNbChildren(2);
  node->setChild(1, leaf);
  node->UpdateGS(true);
  root->refs.emplace_back(node);
  // Geometry records: a mesh with a render state, and a generic geometry
  // with quads and a strip over the same vertices.
  auto* vertices = new qz::qzVertexBuffer(layout, 3);
  auto* geometry = new qz::qzGeometry(vertices, new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32));
  geometry->setGlobalState(new qz::qzMaterialState());
  geometry->UpdateGS(true);
  root->refs.emplace_back(geometry);
  auto* strip = new qz::qzIndexBuffer(4, qz::qzIndexBuffer::IBT_16);
  root->refs.emplace_back(new qz::qzGenericGeometry(
      vertices, nullptr, new qz::qzIndexBuffer(4, qz::qzIndexBuffer::IBT_32), qz::qzGenericGeometry::tIndexBuffers{strip}));
  return root;
}

TEST_F(ObjectStreamTest, EveryTruncationFailsCleanlyOrEndsOnARecordBoundary) {
  // The two versions take different paths: 6.32 records state their size, while 5.19 records end
  // only where their data ends. Each round builds a new graph.
  for (qzStreamVersion version : {kV632, qzStreamVersion(5, 19)}) {
    SCOPED_TRACE(version.GetMinor());
    qzPointer<qz::qzObject> root(richGraph());
    expectEveryTruncationFailsOrEndsOnARecord(root, version);
  }
}

TEST_F(ObjectStreamTest, DamagedCountsAreRefusedBeforeAnythingIsAllocated) {
  qzPointer<qz::qzFloatArray> array(new qz::qzFloatArray(1, new float[1]{2.0f}));
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(array);
  const std::string bytes = saveToString(stream);
  // Marker 13, name 4 + 19, size 4, key 8: the object name's length follows.
  constexpr std::size_t kNameLengthAt = 48, kControllersAt = 52, kCountAt = 56;
  // Overwrites four bytes at one offset of the intact buffer. The object name is empty, so its
  // length at 48 is followed directly by the controller count at 52. That count is zero, so the
  // element count comes at 56, and with one float the buffer ends at 64.
  struct Case {
    const char* label;
    std::size_t at;
    std::int32_t value;
  };
  // The element count 0x10000000 would need 1 GiB of floats, although only 4 bytes of data follow.
  // The last case changes the length right after the marker, before any type is known.
  for (const Case& c : {Case{"huge name length", kNameLengthAt, 0x7FFFFFFF},
                        Case{"controller count beyond the data", kControllersAt, -1},
                        Case{"negative element count", kCountAt, -1},
                        Case{"element count beyond the data", kCountAt, 0x10000000},
                        Case{"type name length beyond the data", 13, 1000}}) {
    SCOPED_TRACE(c.label);
    std::string damaged = bytes;
    std::memcpy(&damaged[c.at], &c.value, 4);
    LogCapture log;
    qzBaseStream reader;
    EXPECT_FALSE(load(reader, damaged));
    EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "at offset"));
  }
}

// Counts the calls a stream makes to a registered loader. Setting endResult to false makes the
// final wait report failure, so a test can choose the outcome of a load whose data is intact.
class CountingLoader : public qz::qzDataStreamLoader {
public:
  bool prepare() override { return true; }
  bool objectLoaded() override { return ++loaded, true; }
  bool waitForEnd(qz::qzProgressNotifierInterface*) override { return ++waited, endResult; }
  void cancel() override { ++cancelled; }
  int loaded = 0, waited = 0, cancelled = 0;
  bool endResult = true;
};

TEST_F(ObjectStreamTest, StreamLoadersSeeEveryObjectAndTheEnd) {
  qzPointer<qz::qzObject> root(holder("root", {holder("child")}));
  qzBaseStream stream;
  stream.SetVersion(kV632);
  stream.InsertTopLevel(root);
  const std::string bytes = saveToString(stream);

  // Declared before the reader, so it is destroyed after the stream that holds its address.
  CountingLoader loader;
  qzBaseStream reader;
  EXPECT_TRUE(reader.registerStreamLoader(&TestHolder::TYPE, &loader));
  // A type has at most one loader; a second registration is refused and the first stays in place.
  EXPECT_FALSE(reader.registerStreamLoader(&TestHolder::TYPE, &loader));
  EXPECT_EQ(reader.getStreamLoader(&TestHolder::TYPE), &loader);
  ASSERT_TRUE(load(reader, bytes));
  EXPECT_EQ(loader.loaded, 2);
  EXPECT_EQ(loader.waited, 1);
  loader.endResult = false;
  // The data is complete and only the final wait fails. The load then returns false without
  // calling cancel.
  EXPECT_FALSE(load(reader, bytes));
  EXPECT_EQ(loader.cancelled, 0);
  // With the last byte missing the load breaks off while reading, and this is the case in which
  // cancel is called.
  EXPECT_FALSE(load(reader, bytes.substr(0, bytes.size() - 1)));
  EXPECT_EQ(loader.cancelled, 1);
  EXPECT_TRUE(reader.unregisterStreamLoader(&TestHolder::TYPE));
  EXPECT_FALSE(reader.unregisterStreamLoader(&TestHolder::TYPE));
}

TEST_F(ObjectStreamTest, CustomInformationIsOwnedByTheStream) {
  // Counts its own destructions in the caller's variable, so the test can see when the stream
  // deletes the object.
  struct Counted : qz::qzRttiCustomInformation {
    explicit Counted(int& deleted) : mDeleted(deleted) {}
    ~Counted() override { ++mDeleted; }
    int& mDeleted;
  };
  int deleted = 0;
  // Serves only as the lookup key here. It lives on the stack, so no qzPointer may take hold of
  // it.
  TestHolder object;
  qzBaseStream stream;
  auto* first = new Counted(deleted);
  // On the stack on purpose: a refused registration must leave ownership with the caller, and a
  // stream that deleted this object would be deleting stack memory.
  Counted second(deleted);
  EXPECT_TRUE(stream.registerInformations(&object, first));
  EXPECT_FALSE(stream.registerInformations(&object, &second));  // stays the caller's
  EXPECT_EQ(stream.getInformations(&object), first);
  stream.clearObjectMap();
  // Exactly one deletion so far, that of the registered object; the second one is destroyed only
  // when the test ends.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(stream.getInformations(&object), nullptr);
}

TEST_F(ObjectStreamTest, ImageBufferOffsetCountsTheHeaderOfTheVersion) {
  qzBaseStream stream;
  stream.SetVersion(kV632);
  // Eight characters such as "QEB 6.32" and the terminating zero make 9 bytes.
  EXPECT_EQ(stream.GetImageBufferNext(), 9u);
  stream.SetVersion(qzStreamVersion(4, 10));
  EXPECT_EQ(stream.GetImageBufferNext(), 28u);
  // The header counts up to and including the first zero byte, so the three characters behind it
  // are ignored. Without a zero the given length is used, 8 in the next check, but at most 28, as
  // the 40 characters in the last one show.
  EXPECT_EQ(stream.getVersionSize("QEB 6.32\0xyz", 12), 9);
  EXPECT_EQ(stream.getVersionSize("QEB 6.32", 8), 8);
  EXPECT_EQ(stream.getVersionSize(std::string(40, 'x').c_str(), 40), 28);
}

} // namespace
