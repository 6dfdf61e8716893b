/*
 * Checks the typed shared arrays for comparison, cloning and stream records. Two helpers turn
 * initializer lists into arrays, and a table of value pairs on either side of the tolerances
 * drives the comparison cases. Cloning is tried into a null target, an array of the same kind and
 * an array of another kind. The stream cases compare saved bytes with a hand-built record, load
 * them back, and check that an oversized array is rejected while it is being measured.
 */
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qztest;
using qz::qzPointer;

// An empty list gives a null buffer and a quantity of 0, so std::copy has nothing to write through
// the null pointer.
template <class T> qz::qzTSharedArray<T>* make(std::initializer_list<T> values) {
  T* data = values.size() ? new T[values.size()] : nullptr;
  std::copy(values.begin(), values.end(), data);
  return new qz::qzTSharedArray<T>(int(values.size()), data);
}

template <class T> bool equal(std::initializer_list<T> a, std::initializer_list<T> b) {
  qzPointer<qz::qzTSharedArray<T>> x(make(a)), y(make(b));
  return x->Equals(y);
}

// The cases fit one bound of 1e-6. Scalars and colour channels compare the plain difference,
// vectors the squared distance: 0.0009 apart gives 8.1e-7 and passes, 0.0011 gives 1.21e-6 and
// fails. A plane mixes both, squared for the normal and plain for the constant.
TEST(SharedArrayTest, EqualsUsesAnAbsoluteToleranceOfTheElementKind) {
  using V3 = Wm4::Vector3<float>;
  using P3 = Wm4::Plane3<double>;
  using M2 = Wm4::Matrix2<float>;
  struct Case {
    const char* label;
    bool equal;
    bool expected;
  };
  const Case cases[] = {
      {"empty arrays", equal<float>({}, {}), true},
      {"empty and one element", equal<float>({}, {1.0f}), false},
      {"float 1 and 1.0000005", equal<float>({1.0f}, {1.0000005f}), true},
      {"float 1 and 1.000002", equal<float>({1.0f}, {1.000002f}), false},
      {"double 0 and 0.0009", equal<double>({0.0}, {0.0009}), false},
      {"double 0 and 0.0000009", equal<double>({0.0}, {0.0000009}), true},
      {"int exactly", equal<int>({1, 2}, {1, 2}), true},
      {"int differs by one", equal<int>({1, 2}, {1, 3}), false},
      {"vectors 0.0009 apart (squared 8.1e-7)", equal<V3>({V3(0, 0, 0)}, {V3(0.0009f, 0, 0)}), true},
      {"vectors 0.0011 apart", equal<V3>({V3(0, 0, 0)}, {V3(0.0011f, 0, 0)}), false},
      {"plane constants 0.00001 apart", equal<P3>({P3({0, 0, 1}, 1)}, {P3({0, 0, 1}, 1.00001)}), false},
      {"plane normals 0.0009 apart", equal<P3>({P3({0, 0, 1}, 1)}, {P3({0.0009, 0, 1}, 1)}), true},
      {"matrix entry 5e-7 apart", equal<M2>({M2(1, 2, 3, 4)}, {M2(1, 2, 3, 4.0000005f)}), true},
      {"matrix entry 2e-6 apart", equal<M2>({M2(1, 2, 3, 4)}, {M2(1, 2, 3, 4.000002f)}), false},
      {"colours 2e-6 apart", equal<Wm4::ColorRGB>({Wm4::ColorRGB(0.5f, 0, 0)}, {Wm4::ColorRGB(0.500002f, 0, 0)}),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.equal, c.expected) << c.label;

  // The three arrays hold one element each, so the element type has to tell them apart.
  qzPointer<qz::qzFloatArray> floats(make<float>({1.0f}));
  qzPointer<qz::qzDoubleArray> doubles(make<double>({1.0}));
  qzPointer<qz::qzIntArray> ints(make<int>({0x3F800000}));  // the bytes of 1.0f
  EXPECT_FALSE(floats->Equals(doubles));
  EXPECT_FALSE(floats->Equals(ints));
  EXPECT_FALSE(floats->Equals(nullptr));
}

TEST(SharedArrayTest, CloneCopiesDeeplyAndRefusesAnotherKind) {
  qzPointer<qz::qzVector3fArray> source(make<Wm4::Vector3<float>>({{1, 2, 3}, {4, 5, 6}}));
  // A null target makes Clone allocate the array; the handle below then owns it.
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(source->Clone(target));
  qzPointer<qz::qzVector3fArray> clone(static_cast<qz::qzVector3fArray*>(target));
  ASSERT_TRUE(clone->IsExactly(qz::qzVector3fArray::TYPE));
  EXPECT_TRUE(clone->Equals(source));
  EXPECT_NE(clone->GetData(), source->GetData());
  clone->GetData()[0][0] = 100;
  EXPECT_EQ(source->GetData()[0][0], 1.0f);
  // The target is now the old source, so the 100 written into the clone comes back to it.
  target = source.get();
  EXPECT_TRUE(clone->Clone(target));  // into an existing array of the kind
  EXPECT_EQ(source->GetData()[0][0], 100.0f);

  qzPointer<qz::qzFloatArray> floats(make<float>({1, 2}));
  qzPointer<qz::qzDoubleArray> doubles(make<double>({7}));
  // A target of another kind is refused and keeps its quantity and values.
  qz::qzRttiInterface* foreign = doubles.get();
  EXPECT_FALSE(floats->Clone(foreign));
  EXPECT_EQ(doubles->GetQuantity(), 1);
  EXPECT_EQ(doubles->GetData()[0], 7.0);
}

TEST(SharedArrayTest, EmptyArrayWritesOnlyItsCount) {
  ScopedRegistry registry;
  qzPointer<qz::qzColorRGBAArray> empty(new qz::qzColorRGBAArray());
  qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion(6, 32));
  // The qualified call measures the base part alone, which leaves 4 bytes for the 32-bit count.
  EXPECT_EQ(empty->GetDiskUsed(stream), empty->qz::qzObject::GetDiskUsed(stream) + 4);
  stream.InsertTopLevel(empty);
  const std::string bytes = saveToString(stream);
  Bytes expected;
  expected.marker().objectPart(*empty, true, "").i32(0).endRecord();
  EXPECT_EQ(bytes, expected.data);
  qzBaseStream reader;
  reader.SetVersion(qz::qzStreamVersion(6, 32));
  ASSERT_TRUE(reader.Load(bytes.data(), bytes.size()));
  auto* loaded = static_cast<qz::qzColorRGBAArray*>(reader.GetObjectAt(0));
  EXPECT_EQ(loaded->GetQuantity(), 0);
  EXPECT_EQ(loaded->GetData(), nullptr);
}

} // namespace

namespace {

TEST(SharedArrayTest, RecordTooLargeForTheFormatFailsTheSave) {
  // 20 million 128-byte elements: 2.56 GB, beyond the 32-bit record size. The
  // elements are never touched: the save fails while measuring.
  qzPointer<qz::qzMatrix4dArray> huge(new qz::qzMatrix4dArray(20'000'000, nullptr));
  qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion(6, 32));
  // 20,000,000 times 128 is 2,560,000,000, above the signed 32-bit maximum of 2,147,483,647, so
  // the size is reported as -1.
  EXPECT_EQ(huge->GetDiskUsed(stream), -1);
  stream.InsertTopLevel(huge);
  EXPECT_EQ(saveToString(stream), "");
  EXPECT_EQ(stream.initializeClientBufferSave(), -1);
}

} // namespace
