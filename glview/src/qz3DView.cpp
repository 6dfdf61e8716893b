/*
 * Hosts a rendering engine in a QGraphicsView, with an optional OpenGL viewport and one private
 * scene that stays for the life of the view. The view passes its size to the engine when the
 * engine is set and again on each resize. Images and buffers are drawn with the painter last given
 * to setCurrentPainter(). OpenGL support should be switched on before an engine that needs it is
 * set, as setEngine() otherwise prints a warning.
 */
#include <qzGlView/qz3DView.h>

#include "qz3DViewPrivate.h"
#include "qzEngineLink.h"
#include "qzQtImageLayout.h"

#include <qzGlView/qz3DViewPrivateScene.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QBrush>
#include <QGLFormat>
#include <QGLWidget>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QtGlobal>

#include <iostream>

namespace qz {

qz3DViewInterface::~qz3DViewInterface() = default;

namespace {

/// Says on the log which OpenGL context the driver gave for the one asked.
void reportContext(const QGLFormat& requested, const QGLFormat& obtained) {
  const int wantMajor = requested.majorVersion(), wantMinor = requested.minorVersion();
  const int major = obtained.majorVersion(), minor = obtained.minorVersion();
  // The minor version counts only when the major ones match: for a requested 3.3, a 4.1 context is
  // accepted and a 3.2 one gives the warning.
  if (major > wantMajor || (major == wantMajor && minor >= wantMinor)) {
    qzLogObject(DEBUG, "gl", qzLog::editPtr()) << "Create OpenGL context with version " << major << "." << minor;
  } else {
    qzLogObject(WARNING, "", qzLog::editPtr()) << "Warning /!\\ : OpenGL version requested " << wantMajor << "."
                                               << wantMinor << " but create " << major << "." << minor;
  }
}

} // namespace

qz3DView::qz3DView(QWidget* parent, Qt::WindowFlags flags)
    : QGraphicsView(parent), d(std::make_unique<qz3DViewPrivate>()) {
  if (flags != Qt::WindowFlags()) setWindowFlags(flags);
  d->scene = new qz3DViewPrivateScene(this, d.get());
  // The base version is called by name because this class's own setScene() refuses any scene.
  QGraphicsView::setScene(d->scene);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAutoFillBackground(false);
  // A change anywhere repaints the whole viewport, not just the changed region.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setAcceptDrops(true);
}

qz3DView::~qz3DView() {
  // An engine must never call a destroyed view.
  detail::unlinkEngine(d->engine, this);
  d->engine = nullptr;
  // The scene detaches itself from the view; the GL viewport goes with the
  // view's children.
  delete d->scene;
  d->scene = nullptr;
}

void qz3DView::setOpenGLSupport(bool enable, const QGLFormat& format) {
  if (enable) {
    auto* gl = new QGLWidget(format, this);
    d->glViewport = gl;
    gl->makeCurrent();
    // Deletes the previous viewport, an earlier GL one too.
    setViewport(gl);
    d->openGL = true;
    reportContext(format, gl->format());
  } else {
    // With null, Qt deletes the GL widget and puts a plain one in its place, so the stored pointer
    // has to be cleared as well.
    setViewport(nullptr);
    d->glViewport = nullptr;
    d->openGL = false;
  }
  setAutoFillBackground(false);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

// On false the caller's format is left unchanged.
bool qz3DView::getOpenGLFormat(QGLFormat& format) {
  if (!d->openGL || !d->glViewport) return false;
  format = d->glViewport->format();
  return true;
}

bool qz3DView::isOpenGLSupport() const { return d->openGL; }

void qz3DView::makeCurrent() {
  if (d->openGL && d->glViewport) d->glViewport->makeCurrent();
}

// Null is accepted and just detaches the current engine. A new engine is linked to the view first
// and then given its size, since no resize event may follow to supply it.
void qz3DView::setEngine(qzEngineInterface* engine) {
  detail::takeEngine(engine, this);
  detail::unlinkEngine(d->engine, this);
  d->engine = engine;
  d->scene->setEngine(engine);
  if (!engine) return;
  engine->setView(this);
  const Wm4::Vector2<int> size(width(), height());
  engine->resizeContext(size);
  engine->setViewport(Wm4::Vector2<int>(0, 0), size);
  if (engine->needOpenGL() && !d->openGL)
    std::cout << "You should call setOpenGLSupport before using an OpenGl engine !" << std::endl;
}

qzEngineInterface* qz3DView::getEngine() { return d->engine; }
const qzEngineInterface* qz3DView::getEngine() const { return d->engine; }

// Tells only whether the window is minimized, so unlike QWidget::isVisible() it is also true for a
// view not yet shown.
bool qz3DView::isVisible() const { return !isMinimized(); }

void qz3DView::redraw() {
  d->scene->invalidate(QRectF(rect()), QGraphicsScene::AllLayers);
  // The qualified name matters: this class's update() calls redraw(), so a plain update() here
  // would recurse without end.
  QWidget::update();
}

void qz3DView::update() { redraw(); }

void qz3DView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  const QSize size = event->size();
  if (d->engine) {
    // The context is resized before the viewport is set to cover it from the corner (0, 0), the
    // same order as in setEngine().
    d->engine->resizeContext(Wm4::Vector2<int>(size.width(), size.height()));
    d->engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(size.width(), size.height()));
  }
  // Scene coordinates are viewport pixels.
  if (scene()) scene()->setSceneRect(0, 0, size.width(), size.height());
}

// The painter is borrowed, not owned, so it must stay alive for as long as images or buffers are
// drawn with it.
void qz3DView::setCurrentPainter(QPainter* painter) { d->painter = painter; }

void qz3DView::drawImage(qzImageInterface* image) {
  detail::drawFrameImage(d->painter, viewport()->rect().topLeft(), image);
}

void qz3DView::drawBuffer(const unsigned char* bytes, std::uint32_t width, std::uint32_t height) {
  detail::drawFrameBuffer(d->painter, viewport()->rect().topLeft(), bytes, width, height);
}

void qz3DView::drawText(int, int, const std::vector<std::string>&) {}

bool qz3DView::screenShot(qzImage*& image) { return screenShotInternal(image); }
bool qz3DView::screenShot(const std::string& path) { return screenShotInternal(path); }

// The cast to QObject* comes before the loss of type, so the receiver must cast the pointer back
// to QObject* and not directly to another class.
void* qz3DView::getBackgroundEventHandler() { return static_cast<QObject*>(d.get()); }

void qz3DView::setBackgroundBrush(const QBrush& brush, bool resetToChecker) {
  d->scene->setFrameBrush(brush, resetToChecker);
}

void qz3DView::setBackgroundBrushEnabled(bool enabled) { d->scene->setFrameBrushEnabled(enabled); }
bool qz3DView::isBackgroundBrushEnabled() const { return d->scene->isFrameBrushEnabled(); }
float qz3DView::getElapsedMsBetweenTwoQtDraw() const { return d->scene->getAveragePaintIntervalMs(); }

// Leaves the scene as it is, because the view relies on d->scene being the one on show.
void qz3DView::setScene(QGraphicsScene*) { qWarning("You could not change the scene\n"); }

void qz3DView::forceCursor(const QCursor&) {}

// This is the same scene that the view displays, and the view deletes it, so callers must not.
qz3DViewPrivateScene* qz3DView::getOverlayScene() const { return d->scene; }

} // namespace qz
