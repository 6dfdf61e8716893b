#pragma once

#include <QObject>

class QGLWidget;
class QPainter;

namespace qz {

class qzEngineInterface;
class qz3DViewPrivateScene;

/// The view's private data; also the background event handler, the object
/// on which applications install their event filters.
class qz3DViewPrivate : public QObject {
public:
  /// Linked, not owned.
  qzEngineInterface* engine = nullptr;
  /// Owned.
  qz3DViewPrivateScene* scene = nullptr;
  /// The viewport while OpenGL support is on; a child of the view.
  QGLWidget* glViewport = nullptr;
  /// Only while the overlay scene composes a frame.
  QPainter* painter = nullptr;
  bool openGL = false;
};

} // namespace qz
