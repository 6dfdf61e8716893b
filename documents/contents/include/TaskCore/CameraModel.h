#pragma once

#include <TaskCore/Notable.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QQuaternion>
#include <QVariantList>
#include <QVector3D>

#include <memory>

class QPixmap;

namespace qz {
class qzCamera;
}

namespace kv::client {

/// A saved point of view: location, orientation, frustum and centre of
/// interest, a thumbnail kept as a PNG resource of the container, and the
/// id of the sketch (a drawing content) that the camera aggregates.
///
/// The orientation is kept as the four doubles that were read or set and
/// written back unchanged; getOrientation hands out the float quaternion.
/// A frustum is six numbers (near, far, up min, up max, right min, right
/// max); a camera whose frustum is not six numbers with one non-zero is
/// not valid. GUI thread only.
class TASKCORE_EXPORT CameraModel : public kv::asset::Notable {
  Q_OBJECT
  Q_PROPERTY(QVector3D location READ getLocation WRITE setLocation)
  Q_PROPERTY(QQuaternion orientation READ getOrientation WRITE setOrientation)
  Q_PROPERTY(QVariantList frustum READ getFrustum WRITE setFrustum)
  Q_PROPERTY(QVector3D coi READ getCOI WRITE setCOI)

public:
  static const QByteArray sCameraModelTypeName;
  /// The version of the stored form that toVariantMap writes.
  static constexpr int cCameraVersion = 2;

  explicit CameraModel(QObject* parent = nullptr);
  ~CameraModel() override;

  /// A new camera without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  const QVector3D& getLocation() const;
  const QQuaternion& getOrientation() const;
  const QVariantList& getFrustum() const;
  const QVector3D& getCOI() const;
  const QByteArray& getDrawingId() const;
  const QByteArray& getThumbnailId() const;

  /// Each stores and marks modified only a value that differs.
  void setLocation(const QVector3D& location);
  void setOrientation(const QQuaternion& orientation);
  void setFrustum(const QVariantList& frustum);
  void setCOI(const QVector3D& coi);
  /// Stores and emits graphicsChanged(); not a modification.
  void setDrawingId(const QByteArray& id);

  /// The cached picture, read from the container's PNG resource when not
  /// cached; null when there is none.
  const QPixmap& getThumbnail() const;
  /// Scales the picture into 320x200, stores it as the thumbnail resource
  /// and drops the resources no content references any more (the previous
  /// thumbnail among them), then emits thumbnailReady(). In no container,
  /// only the cached picture and its id change. A null picture leaves the
  /// camera without thumbnail.
  void setThumbnail(const QPixmap& picture);

  void fromQzCamera(const qz::qzCamera* camera, const QVector3D& coi);
  /// Sets the frame and, for a six-number frustum, the frustum.
  void convertToQz(qz::qzCamera& camera) const;
  /// A new camera, owned by the caller.
  qz::qzCamera* convertToQz() const;
  bool isValid() const;
  /// Flies the view to this camera; nothing for an invalid camera or
  /// without GUI services.
  void moveTo();

  void toVariantMap(QVariantMap& map) const override;
  /// False for a missing or newer version, "parameters" of fewer than ten
  /// numbers, or a frustum not of six entries.
  bool fromVariantMap(const QVariantMap& map) override;
  void emitNotificationSignals() override;
  void instanciateAggregatedContent(std::vector<kv::asset::Content*>& contents) override;
  void initializeWithServices(kv::client::ServicesInterface* services) override;
  void remapContentId(const tContentIdMap& ids) override;

public slots:
  /// Asks the export services for a picture of the view; nothing without
  /// them or when they have none.
  void requestThumbnail();

signals:
  void thumbnailReady();
  void graphicsChanged();

protected:
  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override;
  void appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::client
