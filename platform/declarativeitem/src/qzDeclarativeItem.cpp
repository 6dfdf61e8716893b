/*
 * Renders a QML document off screen with OpenGL and shows it as an item of a graphics scene.
 * load() creates the root item and places it in a window that is never shown, driven by a render
 * control. Changes in the document and in its size lead to markDirty(), and the next paint has
 * grabFrame() render again into a framebuffer, read it back and note which squares were drawn.
 * Scene events travel the other way, turned into window events where the types differ. The OpenGL
 * work runs with the item's own context made current for that scope.
 */
#include <DeclarativeItem/qzDeclarativeItem.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace qz {

namespace {

/// Makes a context current for a scope and gives the former one back, so
/// that a frame rendered inside a view's paint leaves the view's context on.
class CurrentContext {
public:
  CurrentContext(QOpenGLContext* context, QSurface* surface)
      : mFormer(QOpenGLContext::currentContext()), mFormerSurface(mFormer ? mFormer->surface() : nullptr) {
    mOk = context->makeCurrent(surface);
  }
  ~CurrentContext() {
    // Without a former context, the one made current here is released, so the thread ends as it
    // began.
    if (mFormer && mFormerSurface)
      mFormer->makeCurrent(mFormerSurface);
    else if (QOpenGLContext* current = QOpenGLContext::currentContext())
      current->doneCurrent();
  }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;
  bool ok() const { return mOk; }

private:
  // Must stay declared before mFormerSurface, whose initialiser reads it.
  QOpenGLContext* mFormer;
  QSurface* mFormerSurface;
  bool mOk = false;
};

/// The side of the squares in which a frame is looked for drawn pixels.
constexpr int kTileSide = 32;

/// The squares of the frame that hold at least one pixel that is not fully
/// transparent, merged into a region. Painting a fully transparent pixel over
/// the view changes nothing, so only these need painting: a document that
/// draws a button in a corner, or nothing at all, costs that much and no more
/// than a full-view blend. A premultiplied pixel with colour and no alpha is
/// not transparent: source-over adds its colour to the view (as additive
/// effects draw), so there only the pixel 0 counts as empty. Frames of
/// another format are taken as drawn everywhere.
QRegion drawnTiles(const QImage& frame) {
  const bool premultiplied = frame.format() == QImage::Format_ARGB32_Premultiplied;
  if (!premultiplied && frame.format() != QImage::Format_ARGB32) return QRegion(frame.rect());
  // The bits that must all be 0 for a pixel to count as empty. For example, 0x00804000 is drawn in
  // a premultiplied frame but empty in a plain ARGB one, where alpha 0 hides the colour.
  const QRgb emptyMask = premultiplied ? 0xFFFFFFFFu : 0xFF000000u;
  // Rounded up so that a partial last square is counted: a width of 301 gives 332 / 32 = 10
  // columns, the last only 13 pixels wide.
  const int columns = (frame.width() + kTileSide - 1) / kTileSide;
  QRegion drawn;
  std::vector<bool> rowDrawn(std::size_t(columns), false);
  for (int top = 0; top < frame.height(); top += kTileSide) {
    std::fill(rowDrawn.begin(), rowDrawn.end(), false);
    const int bottom = std::min(top + kTileSide, frame.height());
    for (int y = top; y < bottom; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
      for (int column = 0; column < columns; ++column) {
        // One drawn pixel settles a square, so its remaining rows are not read.
        if (rowDrawn[std::size_t(column)]) continue;
        const int from = column * kTileSide, to = std::min(from + kTileSide, frame.width());
        for (int x = from; x < to; ++x)
          if ((line[x] & emptyMask) != 0) {
            rowDrawn[std::size_t(column)] = true;
            break;
          }
      }
    }
    // Neighbouring drawn squares become one rectangle: columns 0, 1 and 4 give one 64 pixels wide
    // at x = 0 and one 32 wide at x = 128.
    for (int column = 0; column < columns;) {
      if (!rowDrawn[std::size_t(column)]) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < columns && rowDrawn[std::size_t(column)]) ++column;
      // The intersection trims the last column, which may reach past the frame: at width 301,
      // column 9 spans 288 to 319 and is cut to end at 300.
      drawn += QRect(first * kTileSide, top, (column - first) * kTileSide, bottom - top) & frame.rect();
    }
  }
  return drawn;
}

QQmlError hostError(const QUrl& url, const QString& text) {
  QQmlError error;
  error.setUrl(url);
  error.setDescription(text);
  return error;
}

} // namespace

qzDeclarativeItem::qzDeclarativeItem(QQmlEngine* engine, QGraphicsItem* parent)
    : QGraphicsObject(parent), mEngine(engine) {
  // Hover events and keyboard focus are off by default for graphics items, so without the next two
  // calls the document would see neither hovering nor keys.
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptHoverEvents(true);
  setFlag(QGraphicsItem::ItemIsFocusable, true);
}

// Left to the members' own destruction, the OpenGL objects would go without their context being
// current.
qzDeclarativeItem::~qzDeclarativeItem() { clear(); }

// Also run at the start of each load. The context and surface are kept for the next document; the
// root goes before the window that shows it, and the framebuffer before the former context
// returns.
void qzDeclarativeItem::clear() {
  // The scene graph's nodes go with the window, on the context they used.
  std::optional<CurrentContext> current;
  if (mContext && mSurface) current.emplace(mContext.get(), mSurface.get());
  delete mRoot;
  mRoot = nullptr;
  mControl.reset();
  mWindow.reset();
  mFramebuffer.reset();
  current.reset();
  delete mComponent;
  mComponent = nullptr;
  mInitialized = false;
  mFrame = QImage();
  mDrawn = QRegion();
}

bool qzDeclarativeItem::makeWindow() {
  // Made once and reused by later loads. A failure resets what was made, so that the next load
  // starts afresh.
  if (!mContext) {
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    mContext = std::make_unique<QOpenGLContext>();
    mContext->setFormat(format);
    if (!mContext->create()) {
      mContext.reset();
      return false;
    }
    mSurface = std::make_unique<QOffscreenSurface>();
    // Takes the format the context really got, which may differ from the one requested, so that
    // the two stay compatible.
    mSurface->setFormat(mContext->format());
    mSurface->create();
    if (!mSurface->isValid()) {
      mSurface.reset();
      mContext.reset();
      return false;
    }
  }
  mControl = std::make_unique<QQuickRenderControl>();
  mWindow = std::make_unique<QQuickWindow>(mControl.get());
  // Leaves untouched pixels at 0, which drawnTiles() relies on to skip them.
  mWindow->setColor(Qt::transparent);
  connect(mControl.get(), &QQuickRenderControl::renderRequested, this, &qzDeclarativeItem::markDirty);
  connect(mControl.get(), &QQuickRenderControl::sceneChanged, this, &qzDeclarativeItem::markDirty);
  CurrentContext current(mContext.get(), mSurface.get());
  if (!current.ok()) return false;
  mControl->initialize(mContext.get());
  mInitialized = true;
  return true;
}

bool qzDeclarativeItem::load(const QUrl& url) {
  // Must come before mSize changes, because boundingRect() is derived from it and the scene
  // indexes items by it.
  prepareGeometryChange();
  clear();
  mErrors.clear();
  mComponent = new QQmlComponent(mEngine, url, QQmlComponent::PreferSynchronous);
  // A document that is not ready at once, such as one from the network, is awaited in a nested
  // loop; other events are still handled meanwhile.
  if (mComponent->isLoading()) {
    QEventLoop loop;
    connect(mComponent, &QQmlComponent::statusChanged, &loop, &QEventLoop::quit);
    loop.exec();
  }
  mErrors = mComponent->errors();
  QObject* object = mComponent->isReady() ? mComponent->create() : nullptr;
  // Creation can fail after a successful compile, so the errors are read again.
  if (mComponent->isError()) mErrors = mComponent->errors();
  mRoot = qobject_cast<QQuickItem*>(object);
  if (object && !mRoot) {
    delete object;
    mErrors.append(hostError(url, QStringLiteral("the document's root object is not a visual item")));
  }
  if (!mRoot) return false;
  // Keeps the QML garbage collector from deleting the root. setParentItem() below sets only the
  // visual parent, so clear() has to delete it.
  QQmlEngine::setObjectOwnership(mRoot, QQmlEngine::CppOwnership);
  if (!makeWindow()) {
    delete mRoot;
    mRoot = nullptr;
    mErrors.append(hostError(url, QStringLiteral("no OpenGL context for the document's frames")));
    return false;
  }
  mRoot->setParentItem(mWindow->contentItem());
  mSize = QSizeF(mRoot->width(), mRoot->height());
  // Windows have whole-pixel sizes, so fractions round up: a width of 100.5 gives 101.
  mWindow->setGeometry(0, 0, int(std::ceil(mSize.width())), int(std::ceil(mSize.height())));
  markDirty();
  return true;
}

// Before a load this only stores the size, which load() then replaces with the document's own.
void qzDeclarativeItem::setSize(const QSizeF& size) {
  if (size == mSize) return;
  prepareGeometryChange();
  mSize = size;
  if (mRoot) {
    mRoot->setSize(size);
    mWindow->setGeometry(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height())));
  }
  markDirty();
}

// Renders nothing itself, so several changes between two paints cost one frame.
void qzDeclarativeItem::markDirty() {
  mDirty = true;
  update();
}

// Needs the item's context current, as grabFrame() arranges. The framebuffer is replaced only when
// the pixel size changes, and the window is then pointed at the new one.
bool qzDeclarativeItem::ensureFramebuffer() {
  const QSize pixels(int(std::ceil(mSize.width())), int(std::ceil(mSize.height())));
  if (mFramebuffer && mFramebuffer->size() == pixels) return true;
  // Qt Quick's renderer uses depth for opaque items and stencil for clipping.
  mFramebuffer = std::make_unique<QOpenGLFramebufferObject>(pixels, QOpenGLFramebufferObject::CombinedDepthStencil);
  if (!mFramebuffer->isValid()) {
    mFramebuffer.reset();
    return false;
  }
  mWindow->setRenderTarget(mFramebuffer.get());
  return true;
}

QImage qzDeclarativeItem::grabFrame() {
  // Sides below 1 count as empty although rounding up would give a pixel: 0.5 x 80 yields a null
  // image.
  if (!mRoot || !mInitialized || mSize.width() < 1.0 || mSize.height() < 1.0) return QImage();
  if (!mDirty && !mFrame.isNull()) return mFrame;
  CurrentContext current(mContext.get(), mSurface.get());
  // mDirty stays set on failure, so the next call tries again.
  if (!current.ok() || !ensureFramebuffer()) return QImage();
  // The order is fixed: polishing finishes layout, sync copies the items' state into the scene
  // graph, and render draws that copy.
  mControl->polishItems();
  mControl->sync();
  mControl->render();
  mContext->functions()->glFlush();
  mFrame = mFramebuffer->toImage();
  // Updated together with mFrame, since paint() uses these rectangles to cut pieces out of that
  // image.
  mDrawn = drawnTiles(mFrame);
  mDirty = false;
  return mFrame;
}

QRectF qzDeclarativeItem::boundingRect() const { return QRectF(QPointF(0, 0), mSize); }

void qzDeclarativeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  // Must precede the loop, as it may replace mDrawn.
  const QImage frame = grabFrame();
  if (frame.isNull()) return;
  for (const QRect& rect : mDrawn) painter->drawImage(rect.topLeft(), frame, rect);
}

void qzDeclarativeItem::forwardMouse(QEvent* event) {
  auto* scene = static_cast<QGraphicsSceneMouseEvent*>(event);
  QEvent::Type type = QEvent::MouseMove;
  switch (event->type()) {
  case QEvent::GraphicsSceneMousePress: type = QEvent::MouseButtonPress; break;
  case QEvent::GraphicsSceneMouseRelease: type = QEvent::MouseButtonRelease; break;
  case QEvent::GraphicsSceneMouseDoubleClick: type = QEvent::MouseButtonDblClick; break;
  default: break;
  }
  QMouseEvent forwarded(type, scene->pos(), scene->pos(), scene->screenPos(), scene->button(), scene->buttons(),
                        scene->modifiers());
  // Qt events start out accepted; clearing the flag lets the result show whether the document took
  // the press. Moves, releases and double clicks are accepted regardless.
  forwarded.setAccepted(false);
  QCoreApplication::sendEvent(mWindow.get(), &forwarded);
  // A press nobody in the document takes goes on to what lies below.
  event->setAccepted(forwarded.isAccepted() || type != QEvent::MouseButtonPress);
}

// The window works out hovering from mouse moves without buttons; leaving has no position to pass
// on and becomes a plain Leave.
void qzDeclarativeItem::forwardHover(QEvent* event) {
  auto* scene = static_cast<QGraphicsSceneHoverEvent*>(event);
  if (event->type() == QEvent::GraphicsSceneHoverLeave) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(mWindow.get(), &leave);
    return;
  }
  QMouseEvent moved(QEvent::MouseMove, scene->pos(), scene->pos(), scene->screenPos(), Qt::NoButton, Qt::NoButton,
                    scene->modifiers());
  QCoreApplication::sendEvent(mWindow.get(), &moved);
}

bool qzDeclarativeItem::sceneEvent(QEvent* event) {
  // A loaded root implies a window, so the forwarding below can use mWindow without a check.
  if (!mRoot) return QGraphicsObject::sceneEvent(event);
  switch (event->type()) {
  case QEvent::GraphicsSceneMousePress:
  case QEvent::GraphicsSceneMouseRelease:
  case QEvent::GraphicsSceneMouseDoubleClick:
  case QEvent::GraphicsSceneMouseMove:
    forwardMouse(event);
    return true;
  case QEvent::GraphicsSceneHoverEnter:
  case QEvent::GraphicsSceneHoverMove:
  case QEvent::GraphicsSceneHoverLeave:
    forwardHover(event);
    return true;
  case QEvent::GraphicsSceneWheel: {
    auto* scene = static_cast<QGraphicsSceneWheelEvent*>(event);
    // A scene wheel event carries one number and an orientation: 120 vertically becomes (0, 120).
    const QPoint delta = scene->orientation() == Qt::Horizontal ? QPoint(scene->delta(), 0) : QPoint(0, scene->delta());
    QWheelEvent forwarded(scene->pos(), scene->screenPos(), QPoint(), delta, scene->buttons(), scene->modifiers(),
                          Qt::NoScrollPhase, false);
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(mWindow.get(), &forwarded);
    // A wheel turn the document ignores stays available to what lies beneath.
    event->setAccepted(forwarded.isAccepted());
    return true;
  }
  // These types are the same for scenes and windows, so the event itself is passed on and keeps
  // the window's verdict.
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::FocusIn:
  case QEvent::FocusOut:
    QCoreApplication::sendEvent(mWindow.get(), event);
    return true;
  default:
    return QGraphicsObject::sceneEvent(event);
  }
}

} // namespace qz
