#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/Content.h>
#include <qzGlView/qzCameraFrame.h>
#include <qzSystem/qzVariant.h>

#include <Wm4/Vector3.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>

namespace kv::asset {
class Container;
}

namespace kv::client {

class MetaAnnotationCustomizer;

/// One meta annotation of an annotation task (content type "metaAnnotation"):
/// its script-defined type and JSON content, the camera frame it was made
/// from, and the id of the aggregated annotation content that holds its one
/// 3D annotation view. The model reads and rewrites that view through its
/// container; it keeps the last view it built, to place leader moves in the
/// view's plane. GUI thread only.
class LUMERISTASKS_EXPORT MetaAnnotationModel : public kv::asset::Content {
  Q_OBJECT

public:
  static const QByteArray sMetaAnnotationTypeName;
  /// The version of the record that toVariantMap writes.
  static constexpr int cMetaAnnotationVersion = 1;

  explicit MetaAnnotationModel(QObject* parent = nullptr);
  ~MetaAnnotationModel() override;

  /// A new model without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  /// "metaAnnotationVersion", "type", "metaAnnotationData", "annotation" and
  /// "cameraparams" (seven doubles: position x, y, z, orientation w, x, y,
  /// z); other keys of the map stay.
  void toVariantMap(QVariantMap& map) const override;
  /// False without a version (silently) or for a newer one (a WARNING);
  /// otherwise each key present replaces its field. A "cameraparams" list
  /// of fewer than seven numbers is skipped, the frame kept. No signal.
  bool fromVariantMap(const QVariantMap& map) override;

  const QMap<QString, QVariant>& getJsonContent() const;
  /// Stores a different map and emits jsonContentChanged; not marked
  /// modified.
  void setJsonContent(const QMap<QString, QVariant>& content);
  const QString& getType() const;
  void setType(const QString& type);
  const QByteArray& getAnnotationId() const;
  const qzCameraFrame& getCameraFrame() const;
  /// Takes the frame and marks the content modified unless all seven floats
  /// equal the stored ones bit for bit.
  void setCameraFrame(const qzCameraFrame& frame);
  bool isSelected() const;
  void setSelected(bool selected);

  /// The value under a "/"-separated key path of the JSON content; an empty
  /// variant when there is none.
  qz::qzVariant getValuePath(const std::string& path) const;

  /// The first view of the annotation content in its Qt form; empty without
  /// a container, an annotation content or a view.
  QMap<QString, QVariant> getAnnotation3DJsonContent(const kv::asset::Container* container) const;
  /// Replaces the first view of the annotation content by `view`, adding
  /// the pictures of its raster annotations from the customizer to the
  /// container. A map that does not build a view leaves the content without
  /// one. Nothing happens without a container or an annotation content.
  void setAnnotation3DJsonContent(const QMap<QString, QVariant>& view,
                                  kv::asset::Container* container,
                                  MetaAnnotationCustomizer* customizer);
  /// Moves every leader of the view to `point` (world coordinates, taken
  /// into the plane of the last view built) and re-applies the view.
  void moveOriginPos(const Wm4::Vector3<float>& point, kv::asset::Container* container,
                     MetaAnnotationCustomizer* customizer);

  void instanciateAggregatedContent(std::vector<Content*>& contents) override;
  void initializeWithServices(kv::client::ServicesInterface* services) override;
  void remapContentId(const tContentIdMap& ids) override;

signals:
  void jsonContentChanged();
  void selectedChanged();

protected:
  void setAnnotationId(const QByteArray& id);
  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::client
