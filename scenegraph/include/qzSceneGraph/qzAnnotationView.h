#pragma once

#include <qzSceneGraph/qzAnnotationInterface.h>
#include <qzSceneGraph/qzObject.h>

#include <string>
#include <vector>

namespace qz {

/// A named group of annotations sharing one drawing plane (origin, normal,
/// in-plane x axis; y is normal x axis, neither normalised), with free
/// metadata. A stream object ("qzCore.qzAnnotationView") and a variant
/// document (the "ver" key gives the stream version of its form).
///
/// Record from 6.27: qzObject's part, the three vectors, the text count,
/// the raster count, the text annotations, the raster annotations (so a
/// mixed list comes back texts first), the metadata map; 6.13 to 6.14 (no
/// raster count) and later are read. Saving below 6.27 writes nothing, and
/// from 6.13 sets the stream error, since those records cannot be written.
/// Equals compares the object parts; Clone copies only the name.
/// Reference counted; used by one thread at a time.
class QZSCENEGRAPH_EXPORT qzAnnotationView : public qzObjectWithoutControllers<qzObject> {
public:
  using tVector = Wm4::Vector3<float>;
  using tMap = qzVariant::qzVariantMapImpl;
  using tAnnotations = std::vector<qzPointer<qzAnnotationInterface>>;
  enum AnnotationCopyMode { SHARE_ANNOTATIONS = 0, CLONE_ANNOTATIONS = 1, NO_ANNOTATIONS = 2 };
  static const qzRtti TYPE;

  qzAnnotationView();
  qzAnnotationView(const qzAnnotationView& other);
  qzAnnotationView& operator=(const qzAnnotationView& other);
  ~qzAnnotationView() override;
  const qzRtti& GetType() const override;

  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  /// Name, plane and metadata, then the annotations as the mode says.
  void copyFrom(const qzAnnotationView& source, AnnotationCopyMode mode);
  /// Plane coordinates to the owner's: columns axis, normal x axis, normal;
  /// translation the origin.
  void getPlaneTransform(qzGenericTransformation<float>& out) const;
  /// Moves the plane; the annotations keep their plane coordinates.
  void transform(const qzGenericTransformation<float>& transformation);

  void toVariantMap(tMap& out) const;
  /// Null on a bad version or a missing or malformed annotation list;
  /// messages are appended to errors.
  static qzPointer<qzAnnotationView> FromVariantMap(const tMap& in, std::vector<std::string>& errors);

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

  tVector mOrigin{0.0f, 0.0f, 0.0f};
  tVector mNormal{0.0f, 0.0f, 1.0f};
  tVector mAxis{1.0f, 0.0f, 0.0f};
  tAnnotations mAnnotations;
  tMap mMetadata;

private:
  std::string mName;
};

} // namespace qz
