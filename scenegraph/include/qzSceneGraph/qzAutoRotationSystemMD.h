#pragma once

#include <qzSceneGraph/qzAutoRotationSystem.h>
#include <qzSceneGraph/qzMetadataInterface.h>

namespace qz {

class qzSpatial;

/// The auto-rotation moments of a spatial (metadata type id 12): those of a
/// geometry's own triangles, or for a node the sum of its children's seen
/// through their local transformations. Record after the metadata part: the
/// 36 quartic moments row by row, then the 6 quadratic ones (42 floats).
/// The library does not register its factory: streams skip its records
/// unless a program registers it.
class QZSCENEGRAPH_EXPORT qzAutoRotationSystemMD : public qzMetadataInterface {
public:
  static const qzRtti TYPE;

  qzAutoRotationSystemMD();
  ~qzAutoRotationSystemMD() override;
  const qzRtti& GetType() const override;

  const qzAutoRotationSystem& getAutoRotationSystem() const { return mAutoRotationSystem; }
  qzAutoRotationSystem& editAutoRotationSystem() { return mAutoRotationSystem; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Same type, equal systems, then the metadata parts.
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  /// The spatial's record of id 12, or null.
  static qzAutoRotationSystemMD* Find(const qzSpatial* spatial);
  /// A geometry without a record gets one of its own triangles; a node gets
  /// its children's records first (recursively), then its own record (made
  /// when missing, reused otherwise) receives every child's system through
  /// the child's local transformation. A reused node record is added to,
  /// not reset.
  static void CheckAndInitMetadata(qzSpatial* spatial);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  qzAutoRotationSystem mAutoRotationSystem;
};

} // namespace qz
