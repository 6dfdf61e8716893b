#pragma once

#include <Drawing/DrawingExport.h>

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QGraphicsScene;

namespace kal {
class kalActionManager;
}

namespace kv::drawing::controller {

/// Binds a sketch to a graphics scene drawn over the 3D view: owns the
/// sketch's root items, layers, rubber surface and event handler on that
/// scene, runs the drawing modes and dims the sketch when it is not the
/// active one. The scene and the action manager (which may be null) are
/// not owned; the action manager must outlive the controller, the scene may
/// go first (its items go with it). GUI thread only.
class DRAWING_EXPORT DrawingController : public QObject {
  Q_OBJECT
  Q_PROPERTY(qreal rootOpacity READ rootOpacity WRITE setRootOpacity NOTIFY rootOpacityChanged)

public:
  DrawingController(QGraphicsScene* scene, kal::kalActionManager* actionManager);
  ~DrawingController() override;

  /// The creation mode ("Rectangle", "Ellipse", "Line", "Text",
  /// "FreeForm"); empty in selection mode.
  QString mode() const;
  bool isEditable() const;
  /// Shown at full opacity and without grey tint, and not animating.
  bool isVisible() const;
  qreal rootOpacity() const;
  /// True: 1920 sketch units span the view's width; false: its height.
  bool resizeMode() const;
  void setResizeMode(bool widthMode);

public slots:
  void setVisible(bool pVisible, bool pSkipAnimation);
  void setEditable(bool pEditable);
  /// Any text without a creation prototype selects the selection mode.
  void setMode(const QString& pMode);
  void resetMode();
  void setRootOpacity(qreal opacity);
  /// Centres the sketch in a view of `pSize` pixels and scales it to it.
  void updateSize(const QSize& pSize);

signals:
  void visibleChanged();
  void editableChanged();
  void modeChanged();
  void rootOpacityChanged();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::controller
