#pragma once

#include <QGLWidget>
#include <QWidget>

namespace qz {

class qz3DViewLight;
class qzEngineInterface;

/// The light view's child while OpenGL support is off: its paint restores
/// the engine's frame (handed over as an image or raw pixels) and draws the
/// statistics with one painter.
class qz3DViewLightSoftWidget : public QWidget {
public:
  qz3DViewLightSoftWidget(qz3DViewLight* view, QWidget* parent);
  void setEngine(qzEngineInterface* engine) { mEngine = engine; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  qz3DViewLight* mView;
  qzEngineInterface* mEngine = nullptr;
};

/// The light view's child while OpenGL support is on: the engine restores
/// its frame into this context, then a painter draws the statistics.
class qz3DViewLightOpenGLWidget : public QGLWidget {
public:
  qz3DViewLightOpenGLWidget(const QGLFormat& format, qz3DViewLight* view, QWidget* parent);
  void setEngine(qzEngineInterface* engine) { mEngine = engine; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeGL(int width, int height) override;

private:
  qz3DViewLight* mView;
  qzEngineInterface* mEngine = nullptr;
};

/// The light view's private record.
class qz3DViewLightPrivate {
public:
  qzEngineInterface* engine = nullptr;
  qz3DViewLightSoftWidget* soft = nullptr;
  qz3DViewLightOpenGLWidget* gl = nullptr;
  /// Only while a child paints.
  QPainter* painter = nullptr;
  bool openGL = false;
};

} // namespace qz
