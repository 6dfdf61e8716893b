#include <qzGlView/qz3DViewLight.h>

#include "qz3DViewLightWidgets.h"
#include "qzEngineLink.h"
#include "qzQtImageLayout.h"

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <QFont>
#include <QGridLayout>
#include <QPainter>
#include <QResizeEvent>

#include <iostream>

namespace qz {

namespace {

/// The text lines of the statistics, 15 pixels apart.
constexpr int kLineStep = 15;
/// The shadow lies this far right of and below the white text.
constexpr int kShadowOffset = 2;

Wm4::Vector2<int> sizeOf(const QWidget& widget) { return Wm4::Vector2<int>(widget.width(), widget.height()); }

} // namespace

// ------------------------------------------------------------------ children

qz3DViewLightSoftWidget::qz3DViewLightSoftWidget(qz3DViewLight* view, QWidget* parent)
    : QWidget(parent), mView(view) {}

void qz3DViewLightSoftWidget::paintEvent(QPaintEvent*) {
  if (!mEngine) return;
  // One painter for the frame and the statistics: Qt refuses a second one
  // on a widget, and any on another widget, during this paint.
  QPainter painter(this);
  if (mEngine->needOpenGL()) {
    qWarning("Your renderer needs OpenGL context\n");
    return;
  }
  qzStatisticsCollector* collector = mEngine->getStatCollector();
  mView->setCurrentPainter(&painter);
  mEngine->restorePreviousFrame();
  if (collector) collector->draw(mView);
  mView->setCurrentPainter(nullptr);
}

void qz3DViewLightSoftWidget::resizeEvent(QResizeEvent* event) {
  if (mEngine) mEngine->resizeContext(Wm4::Vector2<int>(event->size().width(), event->size().height()));
}

qz3DViewLightOpenGLWidget::qz3DViewLightOpenGLWidget(const QGLFormat& format, qz3DViewLight* view, QWidget* parent)
    : QGLWidget(format, parent), mView(view) {
  setAutoFillBackground(false);
}

void qz3DViewLightOpenGLWidget::paintEvent(QPaintEvent*) {
  if (!mEngine) return;
  // The engine restores its frame into this context, which a paint event
  // does not make current by itself.
  makeCurrent();
  qzStatisticsCollector* collector = mEngine->getStatCollector();
  mEngine->restorePreviousFrame();
  // Opened and ended after the frame in every case: ending it presents it.
  QPainter painter(this);
  mView->setCurrentPainter(&painter);
  if (collector) collector->draw(mView);
  mView->setCurrentPainter(nullptr);
}

void qz3DViewLightOpenGLWidget::resizeGL(int width, int height) {
  if (mEngine) mEngine->resizeContext(Wm4::Vector2<int>(width, height));
}

// ------------------------------------------------------------------ view

qz3DViewLight::qz3DViewLight(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), d(std::make_unique<qz3DViewLightPrivate>()) {
  d->soft = new qz3DViewLightSoftWidget(this, this);
  d->soft->setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QGridLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(d->soft, 0, 0);
  setLayout(layout);
}

qz3DViewLight::~qz3DViewLight() {
  // An engine must never call a destroyed view.
  detail::unlinkEngine(d->engine, this);
}

QWidget* qz3DViewLight::getCurrentChild() const {
  if (d->gl) return d->gl;
  return d->soft;
}

void qz3DViewLight::setOpenGLSupport(bool enable, const QGLFormat& format) {
  if (enable == d->openGL) return;
  QWidget* old = getCurrentChild();
  old->setParent(nullptr);
  delete old;
  d->soft = nullptr;
  d->gl = nullptr;
  d->openGL = enable;
  QWidget* child = nullptr;
  if (enable) {
    d->gl = new qz3DViewLightOpenGLWidget(format, this, this);
    child = d->gl;
  } else {
    d->soft = new qz3DViewLightSoftWidget(this, this);
    child = d->soft;
  }
  child->setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QGridLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child, 0, 0);
  // A widget takes a new layout only once the old one is gone.
  delete this->layout();
  setLayout(layout);
  // A shown view shows a new child only by a queued call, and the layout
  // skips a hidden child: until both have come through, the engine would get
  // the child's default size and an immediate paint would find no child.
  if (QWidget::isVisible()) child->show();
  layout->activate();
  if (d->engine) {
    if (d->gl) d->gl->setEngine(d->engine);
    if (d->soft) d->soft->setEngine(d->engine);
    d->engine->resizeContext(sizeOf(*child));
  }
}

bool qz3DViewLight::getOpenGLFormat(QGLFormat& format) {
  if (!d->openGL || !d->gl) return false;
  format = d->gl->format();
  return true;
}

bool qz3DViewLight::isOpenGLSupport() const { return d->openGL; }

void qz3DViewLight::makeCurrent() {
  if (d->openGL && d->gl) d->gl->makeCurrent();
}

void qz3DViewLight::makeQGlContextCurrent() {
  if (d->gl) d->gl->makeCurrent();
}

void qz3DViewLight::paintQGL() {
  if (d->gl) d->gl->repaint();
}

void qz3DViewLight::setEngine(qzEngineInterface* engine) {
  detail::takeEngine(engine, this);
  detail::unlinkEngine(d->engine, this);
  d->engine = engine;
  if (engine) {
    engine->setView(this);
    engine->resizeContext(sizeOf(*this));
    if (engine->needOpenGL() && !d->openGL)
      std::cout << "You should call setOpenGLSupport before using an OpenGl engine !" << std::endl;
  }
  // A child never keeps an unlinked engine.
  if (d->gl) d->gl->setEngine(engine);
  if (d->soft) d->soft->setEngine(engine);
  if (engine) engine->resizeContext(sizeOf(*getCurrentChild()));
}

qzEngineInterface* qz3DViewLight::getEngine() { return d->engine; }
const qzEngineInterface* qz3DViewLight::getEngine() const { return d->engine; }

bool qz3DViewLight::isVisible() const { return !isMinimized(); }

void qz3DViewLight::redraw() { getCurrentChild()->update(); }
void qz3DViewLight::update() { redraw(); }

void qz3DViewLight::setCurrentPainter(QPainter* painter) { d->painter = painter; }

void qz3DViewLight::drawImage(qzImageInterface* image) {
  detail::drawFrameImage(d->painter, rect().topLeft(), image);
}

void qz3DViewLight::drawBuffer(const unsigned char* bytes, std::uint32_t width, std::uint32_t height) {
  detail::drawFrameBuffer(d->painter, rect().topLeft(), bytes, width, height);
}

void qz3DViewLight::drawText(int x, int y, const std::vector<std::string>& lines) {
  QPainter* painter = d->painter;
  if (!painter) return;
  painter->save();
  QFont font(QStringLiteral("Consolas"));
  font.setWeight(QFont::Bold);
  painter->setFont(font);
  const struct {
    Qt::GlobalColor colour;
    int offset;
  } layers[] = {{Qt::black, 0}, {Qt::white, -kShadowOffset}};
  for (const auto& layer : layers) {
    painter->setPen(layer.colour);
    int line = 0;
    for (const std::string& text : lines)
      painter->drawText(x + layer.offset, y + layer.offset + kLineStep * line++, QString::fromStdString(text));
  }
  painter->restore();
}

bool qz3DViewLight::screenShot(qzImage*& image) {
  if (!d->engine || !d->openGL || !d->gl) return false;
  d->gl->makeCurrent();
  return screenShotInternal(image);
}

bool qz3DViewLight::screenShot(const std::string& path) {
  if (!d->engine || !d->openGL || !d->gl) return false;
  d->gl->makeCurrent();
  return screenShotInternal(path);
}

void* qz3DViewLight::getBackgroundEventHandler() { return static_cast<QObject*>(this); }

} // namespace qz
