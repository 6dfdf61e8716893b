/*
 * Implements an object that owns a heap array of numbers, vectors, matrices or colours, with
 * loading, saving, comparing and cloning. The template bodies stand here, so the element types on
 * offer are those instantiated at the end. Each of them ties together an elementsMatch overload
 * for Equals, a stream name for its TYPE and the factory registered under that name. Load and
 * Clone both build the new block before they release the old one.
 */
#include <qzSceneGraph/qzTSharedArray.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace qz {

namespace {

// The element tests of Equals: an absolute tolerance, every test strict.
constexpr double kTolerance = 1e-6;

template <class R> double squaredDistance(const R* a, const R* b, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    // The difference is rounded to the element's own precision before it is widened, so float
    // elements are compared with float differences.
    const double d = double(R(a[i] - b[i]));
    sum += d * d;
  }
  return sum;
}

bool elementsMatch(int a, int b) { return a == b; }

template <class R>
  requires std::is_floating_point_v<R>
bool elementsMatch(R a, R b) {
  // A NaN difference fails the test, so an array holding a NaN does not equal even itself.
  return double(std::fabs(R(a - b))) < kTolerance;
}

template <class R> bool elementsMatch(const Wm4::Vector2<R>& a, const Wm4::Vector2<R>& b) {
  // The squared distance is held against the tolerance, so vectors match up to a distance of about
  // 0.001. A gap of 0.0005 in one coordinate gives 2.5e-7 and matches, while two plain numbers
  // 0.0005 apart do not.
  return squaredDistance<R>(a, b, 2) < kTolerance;
}
template <class R> bool elementsMatch(const Wm4::Vector3<R>& a, const Wm4::Vector3<R>& b) {
  return squaredDistance<R>(a, b, 3) < kTolerance;
}
template <class R> bool elementsMatch(const Wm4::Vector4<R>& a, const Wm4::Vector4<R>& b) {
  return squaredDistance<R>(a, b, 4) < kTolerance;
}
template <class R> bool elementsMatch(const Wm4::Quaternion<R>& a, const Wm4::Quaternion<R>& b) {
  // The four components are compared as they stand: q and -q, which describe the same rotation, do
  // not match.
  return squaredDistance<R>(a, b, 4) < kTolerance;
}
template <class R> bool elementsMatch(const Wm4::Plane3<R>& a, const Wm4::Plane3<R>& b) {
  // The two parts are judged on different scales: the normal by squared distance, the constant by
  // its plain difference.
  return squaredDistance<R>(a.Normal, b.Normal, 3) < kTolerance &&
         elementsMatch(a.Constant, b.Constant);
}

// Matrices are compared entry by entry through their conversion to a pointer. A single entry off
// by the tolerance or more decides, and small differences do not add up as they do in the vectors.
template <class R, class M> bool entriesMatch(const M& a, const M& b) {
  const R* ea = a;
  const R* eb = b;
  for (int i = 0; i < M::SIZE; ++i)
    if (!elementsMatch(ea[i], eb[i])) return false;
  return true;
}
template <class R> bool elementsMatch(const Wm4::Matrix2<R>& a, const Wm4::Matrix2<R>& b) {
  return entriesMatch<R>(a, b);
}
template <class R> bool elementsMatch(const Wm4::Matrix3<R>& a, const Wm4::Matrix3<R>& b) {
  return entriesMatch<R>(a, b);
}
template <class R> bool elementsMatch(const Wm4::Matrix4<R>& a, const Wm4::Matrix4<R>& b) {
  return entriesMatch<R>(a, b);
}

// Colours bring their own comparison; kTolerance plays no part here.
bool elementsMatch(const Wm4::ColorRGB& a, const Wm4::ColorRGB& b) { return a.Equals(b); }
bool elementsMatch(const Wm4::ColorRGBA& a, const Wm4::ColorRGBA& b) { return a.Equals(b); }

} // namespace

// The array is the sole owner of mData, which is null while it is empty; delete[] accepts that.
template <class T> qzTSharedArray<T>::~qzTSharedArray() { delete[] mData; }

template <class T> const qzRtti& qzTSharedArray<T>::GetType() const { return TYPE; }

template <class T> void qzTSharedArray<T>::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  std::int32_t quantity = 0;
  stream.Read(quantity);
  // The count comes from the stream, so it is checked against the remaining data before it sizes
  // an allocation. On refusal the array keeps the elements it had.
  if (!stream.checkRemaining(quantity, std::uint64_t(kElementBytes), TYPE.GetName())) return;
  // Default-initialised (matrices zero, colours black): the read overwrites
  // every element, or zero-fills them when the stream fails.
  T* data = quantity > 0 ? new T[std::size_t(quantity)] : nullptr;
  // The old block goes only after the new one exists: if the allocation throws, the array is
  // unchanged.
  delete[] mData;
  mData = data;
  mQuantity = quantity;
  stream.Read(quantity, data);
}

template <class T> void qzTSharedArray<T>::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  // The order, base part, 32-bit count, elements, is the one Load reads, so the two must change
  // together.
  stream.Write(std::int32_t(mQuantity));
  stream.Write(mQuantity, mData);
}

template <class T> int qzTSharedArray<T>::GetDiskUsed(const qzBaseStream& stream) const {
  // The 4 is the count written by Save. The sum is formed in 64 bits so that it cannot wrap before
  // the test: 200 million elements of 16 bytes come to over 3.2 billion and answer -1.
  const std::int64_t size =
      std::int64_t(qzObject::GetDiskUsed(stream)) + 4 + std::int64_t(mQuantity) * kElementBytes;
  // The record size field has 32 bits and GetDiskUsed answers an int.
  return size > INT_MAX ? -1 : int(size);
}

template <class T> bool qzTSharedArray<T>::Equals(const qzRttiInterface* other) const {
  // The type test comes before the cast below and makes it valid. TYPE belongs to one
  // instantiation, so a float array does not equal a double array with the same values.
  if (other == nullptr || !other->IsDerived(TYPE) || !qzRttiInterface::Equals(other)) return false;
  const auto* array = static_cast<const qzTSharedArray<T>*>(other);
  if (array->mQuantity != mQuantity) return false;
  for (int i = 0; i < mQuantity; ++i)
    if (!elementsMatch(mData[i], array->mData[i])) return false;
  return true;
}

template <class T> bool qzTSharedArray<T>::Clone(qzRttiInterface*& target) const {
  // A null target receives a new array, a target of this type is refilled in place, and one of
  // another type is refused before anything is changed.
  if (target != nullptr && !target->IsDerived(TYPE)) return false;
  if (target == nullptr) target = new qzTSharedArray<T>();
  if (!qzRttiInterface::Clone(target)) return false;
  auto* array = static_cast<qzTSharedArray<T>*>(target);
  // Cloning an array onto itself stops here, so its block is not replaced and pointers into it
  // stay valid.
  if (array == this) return true;
  // Copied before the target's block is released, so a failed allocation leaves the target's
  // elements alone.
  T* copy = mQuantity > 0 ? new T[std::size_t(mQuantity)] : nullptr;
  if (copy) std::copy(mData, mData + mQuantity, copy);
  delete[] array->mData;
  array->mData = copy;
  array->mQuantity = mQuantity;
  return true;
}

template <class T> qzRttiInterface* qzTSharedArray<T>::Factory(qzBaseStream& stream) {
  auto* array = new qzTSharedArray<T>();
  array->Load(stream, new qzLink(array));
  return array;
}

template <class T> void qzTSharedArray<T>::RegisterFactory() {
  // The key is the stream name given below, and UnRegisterFactory must use the same one to find
  // the entry.
  RegisterFactoryFunction(TYPE.GetName(), &Factory);
}

template <class T> void qzTSharedArray<T>::UnRegisterFactory() {
  UnregisterFactoryFunction(TYPE.GetName());
}

// The stream type names of the instantiations.
template <class T> struct ArrayName;
#define QZ_ARRAY_NAME(Type, Name)                                                                  \
  template <> struct ArrayName<Type> {                                                             \
    static constexpr const char* kName = Name;                                                     \
  }
// Factories are registered under these strings, so a changed spelling no longer matches streams
// that hold the old one. ArrayName has no general definition: an element type without a line here
// fails to compile.
QZ_ARRAY_NAME(int, "qzCore.qzIntArray");
QZ_ARRAY_NAME(float, "qzCore.qzFloatArray");
QZ_ARRAY_NAME(double, "qzCore.qzDoubleArray");
QZ_ARRAY_NAME(Wm4::Vector2<float>, "qzCore.qzVector2fArray");
QZ_ARRAY_NAME(Wm4::Vector2<double>, "qzCore.qzVector2dArray");
QZ_ARRAY_NAME(Wm4::Vector3<float>, "qzCore.qzVector3fArray");
QZ_ARRAY_NAME(Wm4::Vector3<double>, "qzCore.qzVector3dArray");
QZ_ARRAY_NAME(Wm4::Vector4<float>, "qzCore.qzVector4fArray");
QZ_ARRAY_NAME(Wm4::Vector4<double>, "qzCore.qzVector4dArray");
QZ_ARRAY_NAME(Wm4::Quaternion<float>, "qzCore.qzQuaternionfArray");
QZ_ARRAY_NAME(Wm4::Quaternion<double>, "qzCore.qzQuaterniondArray");
QZ_ARRAY_NAME(Wm4::Plane3<float>, "qzCore.qzPlane3fArray");
QZ_ARRAY_NAME(Wm4::Plane3<double>, "qzCore.qzPlane3dArray");
QZ_ARRAY_NAME(Wm4::Matrix2<float>, "qzCore.qzMatrix2fArray");
QZ_ARRAY_NAME(Wm4::Matrix2<double>, "qzCore.qzMatrix2dArray");
QZ_ARRAY_NAME(Wm4::Matrix3<float>, "qzCore.qzMatrix3fArray");
QZ_ARRAY_NAME(Wm4::Matrix3<double>, "qzCore.qzMatrix3dArray");
QZ_ARRAY_NAME(Wm4::Matrix4<float>, "qzCore.qzMatrix4fArray");
QZ_ARRAY_NAME(Wm4::Matrix4<double>, "qzCore.qzMatrix4dArray");
QZ_ARRAY_NAME(Wm4::ColorRGB, "qzCore.qzColorRGBArray");
QZ_ARRAY_NAME(Wm4::ColorRGBA, "qzCore.qzColorRGBAArray");
#undef QZ_ARRAY_NAME

template <class T> const qzRtti qzTSharedArray<T>::TYPE(ArrayName<T>::kName, &qzObject::TYPE);

// Each line emits all members for one type, TYPE included. A further type needs its name above
// this point, and an elementsMatch overload declared ahead of Equals unless an existing one fits,
// since a Wm4 type brings only its own namespace into the later lookup.
template class qzTSharedArray<int>;
template class qzTSharedArray<float>;
template class qzTSharedArray<double>;
template class qzTSharedArray<Wm4::Vector2<float>>;
template class qzTSharedArray<Wm4::Vector2<double>>;
template class qzTSharedArray<Wm4::Vector3<float>>;
template class qzTSharedArray<Wm4::Vector3<double>>;
template class qzTSharedArray<Wm4::Vector4<float>>;
template class qzTSharedArray<Wm4::Vector4<double>>;
template class qzTSharedArray<Wm4::Quaternion<float>>;
template class qzTSharedArray<Wm4::Quaternion<double>>;
template class qzTSharedArray<Wm4::Plane3<float>>;
template class qzTSharedArray<Wm4::Plane3<double>>;
template class qzTSharedArray<Wm4::Matrix2<float>>;
template class qzTSharedArray<Wm4::Matrix2<double>>;
template class qzTSharedArray<Wm4::Matrix3<float>>;
template class qzTSharedArray<Wm4::Matrix3<double>>;
template class qzTSharedArray<Wm4::Matrix4<float>>;
template class qzTSharedArray<Wm4::Matrix4<double>>;
template class qzTSharedArray<Wm4::ColorRGB>;
template class qzTSharedArray<Wm4::ColorRGBA>;

} // namespace qz
