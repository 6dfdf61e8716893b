#pragma once

#include <TaskCore/Notable.h>
#include <TaskCore/TaskCoreExport.h>

#include <Wm4/Box3.h>

#include <QMatrix4x4>

class qzCameraFrame;

namespace kv::client {

/// One section plane of a review: its placement as a 4x4 matrix (column 0
/// the plane's normal, columns 1 and 2 spanning the plane, column 3 a point
/// of it), whether it cuts the scene, and whether the user interface has it
/// selected (not stored, though selecting marks the content modified). The
/// matrix holds single-precision entries. GUI thread only.
class TASKCORE_EXPORT CutPlaneModel : public kv::asset::Notable {
  Q_OBJECT
  Q_PROPERTY(bool isCutting READ getIsCutting WRITE setIsCutting NOTIFY isCuttingChanged)
  Q_PROPERTY(QMatrix4x4 transformation READ getTransformation WRITE setTransformation NOTIFY
                 transformationChanged)

public:
  static const QByteArray sCutPlaneTypeName;
  /// The version of the plane's own keys that toVariantMap writes.
  static constexpr int cCutPlaneVersion = 1;

  /// A plane of type "cutplane": identity matrix, not cutting, not selected.
  explicit CutPlaneModel(QObject* parent = nullptr);
  ~CutPlaneModel() override;

  /// A new plane without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  const QMatrix4x4& getTransformation() const { return mTransformation; }
  /// A new matrix emits transformationChanged(), then marks modified.
  void setTransformation(const QMatrix4x4& transformation);
  bool getIsCutting() const { return mIsCutting; }
  void setIsCutting(bool isCutting);
  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);

  /// Puts the plane through the box centre, facing the viewer, along the
  /// world axis closest to the viewing direction (ties go to X, then Y);
  /// signals and marks only when the matrix changes.
  void adaptToBox(const Wm4::Box3<float>& box, const qzCameraFrame& view);

  void initializeWithServices(ServicesInterface*) override {}
  void remapContentId(const tContentIdMap&) override {}
  /// The notable's keys, "cutplaneversion", "parameters" (the 16 entries
  /// row by row) and "iscutting".
  void toVariantMap(QVariantMap& map) const override;
  /// False when the notable does not read, without "cutplaneversion"
  /// (silently), for a newer version (WARNING line), and for "parameters"
  /// that is no list of at least 16 entries (nothing read past it). Missing
  /// keys keep their values; no mark, no signal.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void selectedChanged();
  void transformationChanged();
  void isCuttingChanged(bool isCutting);

private:
  QMatrix4x4 mTransformation;
  bool mIsCutting = false;
  bool mSelected = false;
};

} // namespace kv::client
