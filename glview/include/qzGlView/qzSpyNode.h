#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzNode.h>

#include <QObject>
#include <QQuaternion>
#include <QVector3D>

namespace qz {

/// A node that reports its world location and orientation as a Qt signal on
/// every world-data update, so Qt code can follow a place in the scene. It is
/// always culled: it is never drawn, nor is what hangs below it. Owned like
/// any node (reference counted); GUI thread.
class QZGLVIEW_EXPORT qzSpyNode : public QObject, public qzNode {
  Q_OBJECT
public:
  explicit qzSpyNode(QObject* parent = nullptr);
  ~qzSpyNode() override;

  /// The node's world data first, then the signal, changed or not.
  void UpdateWorldData() override;

signals:
  void transformChanged(QVector3D location, QQuaternion orientation);
};

} // namespace qz
