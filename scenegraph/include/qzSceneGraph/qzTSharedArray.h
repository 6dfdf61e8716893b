#pragma once

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzStreamValueTraits.h>

namespace qz {

/// A serialisable, reference-counted array of plain values, shared between
/// owners through qzPointer (several geometries or bounds may hold one
/// array). 21 element types are instantiated, each with its own stream type
/// name ("qzCore.qzIntArray" ... "qzCore.qzColorRGBAArray") and qzObject's
/// record as base. No name, no controllers.
///
/// Record (after qzObject's part): the element count (32-bit), then the
/// elements' components in order, nothing between elements. Load checks the
/// count against what the stream holds before allocating; a negative or too
/// large count sets the stream error and leaves the array empty.
///
/// Equals compares with the absolute tolerance 1e-6 (strictly less): scalars
/// by difference, vectors and quaternions by squared distance, planes by the
/// squared distance of the normals and the difference of the constants,
/// matrices entry by entry, colours by their own Equals; ints exactly.
///
/// The array owns its elements (allocated with new[]); count and storage
/// change only through Load or as the target of Clone. One thread at a time.
template <class T> class QZSCENEGRAPH_EXPORT qzTSharedArray : public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;
  static constexpr int kElementBytes = int(sizeof(T));

  qzTSharedArray() = default;
  /// Takes ownership of data (quantity elements allocated with new[], or null
  /// with a quantity of 0).
  qzTSharedArray(int quantity, T* data) : mQuantity(quantity), mData(data) {}
  qzTSharedArray(const qzTSharedArray&) = delete;
  qzTSharedArray& operator=(const qzTSharedArray&) = delete;
  ~qzTSharedArray() override;

  int GetQuantity() const { return mQuantity; }
  /// Lowers the element count, keeping the storage (the trailing elements
  /// are no longer seen); a count outside 0 .. the present one is refused.
  bool SetQuantity(int quantity) {
    if (quantity < 0 || quantity > mQuantity) return false;
    mQuantity = quantity;
    return true;
  }
  T* GetData() { return mData; }
  const T* GetData() const { return mData; }

  const qzRtti& GetType() const override;
  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  /// A null target gets a new array; a target of another type fails and is
  /// left alone; the target gets a deep copy of the elements.
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  int mQuantity = 0;
  T* mData = nullptr;
};

#define QZ_SHARED_ARRAY(Type) extern template class QZSCENEGRAPH_EXPORT qzTSharedArray<Type>

QZ_SHARED_ARRAY(int);
QZ_SHARED_ARRAY(float);
QZ_SHARED_ARRAY(double);
QZ_SHARED_ARRAY(Wm4::Vector2<float>);
QZ_SHARED_ARRAY(Wm4::Vector2<double>);
QZ_SHARED_ARRAY(Wm4::Vector3<float>);
QZ_SHARED_ARRAY(Wm4::Vector3<double>);
QZ_SHARED_ARRAY(Wm4::Vector4<float>);
QZ_SHARED_ARRAY(Wm4::Vector4<double>);
QZ_SHARED_ARRAY(Wm4::Quaternion<float>);
QZ_SHARED_ARRAY(Wm4::Quaternion<double>);
QZ_SHARED_ARRAY(Wm4::Plane3<float>);
QZ_SHARED_ARRAY(Wm4::Plane3<double>);
QZ_SHARED_ARRAY(Wm4::Matrix2<float>);
QZ_SHARED_ARRAY(Wm4::Matrix2<double>);
QZ_SHARED_ARRAY(Wm4::Matrix3<float>);
QZ_SHARED_ARRAY(Wm4::Matrix3<double>);
QZ_SHARED_ARRAY(Wm4::Matrix4<float>);
QZ_SHARED_ARRAY(Wm4::Matrix4<double>);
QZ_SHARED_ARRAY(Wm4::ColorRGB);
QZ_SHARED_ARRAY(Wm4::ColorRGBA);

#undef QZ_SHARED_ARRAY

using qzIntArray = qzTSharedArray<int>;
using qzFloatArray = qzTSharedArray<float>;
using qzDoubleArray = qzTSharedArray<double>;
using qzVector2fArray = qzTSharedArray<Wm4::Vector2<float>>;
using qzVector2dArray = qzTSharedArray<Wm4::Vector2<double>>;
using qzVector3fArray = qzTSharedArray<Wm4::Vector3<float>>;
using qzVector3dArray = qzTSharedArray<Wm4::Vector3<double>>;
using qzVector4fArray = qzTSharedArray<Wm4::Vector4<float>>;
using qzVector4dArray = qzTSharedArray<Wm4::Vector4<double>>;
using qzQuaternionfArray = qzTSharedArray<Wm4::Quaternion<float>>;
using qzQuaterniondArray = qzTSharedArray<Wm4::Quaternion<double>>;
using qzPlane3fArray = qzTSharedArray<Wm4::Plane3<float>>;
using qzPlane3dArray = qzTSharedArray<Wm4::Plane3<double>>;
using qzMatrix2fArray = qzTSharedArray<Wm4::Matrix2<float>>;
using qzMatrix2dArray = qzTSharedArray<Wm4::Matrix2<double>>;
using qzMatrix3fArray = qzTSharedArray<Wm4::Matrix3<float>>;
using qzMatrix3dArray = qzTSharedArray<Wm4::Matrix3<double>>;
using qzMatrix4fArray = qzTSharedArray<Wm4::Matrix4<float>>;
using qzMatrix4dArray = qzTSharedArray<Wm4::Matrix4<double>>;
using qzColorRGBArray = qzTSharedArray<Wm4::ColorRGB>;
using qzColorRGBAArray = qzTSharedArray<Wm4::ColorRGBA>;

} // namespace qz
