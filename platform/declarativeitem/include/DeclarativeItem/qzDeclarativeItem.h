#pragma once

#include <DeclarativeItem/DeclarativeItemExport.h>

#include <QGraphicsObject>
#include <QImage>
#include <QList>
#include <QQmlError>
#include <QRegion>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickRenderControl;
class QQuickWindow;
class QUrl;

namespace qz {

/// One QtQuick 2 document drawn as an item of a `QGraphicsScene`. The item
/// owns a hidden `QQuickWindow` rendered by a `QQuickRenderControl` into a
/// framebuffer object of an OpenGL context and offscreen surface of its own;
/// `paint` draws the last frame read back, rendering a new one first when
/// the document changed, and only the parts of it where the document drew
/// something (the rest of the frame is fully transparent). Mouse, hover, wheel and key events that the scene
/// gives the item go on to the hidden window in item coordinates.
///
/// The document's root object keeps its properties, invokable functions and
/// signals (`rootObject`); the item follows its own size (`setSize`), and the
/// root item is resized with it. The engine is the caller's and must outlive
/// the item. GUI thread only.
class DECLARATIVEITEM_EXPORT qzDeclarativeItem : public QGraphicsObject {
  Q_OBJECT

public:
  explicit qzDeclarativeItem(QQmlEngine* engine, QGraphicsItem* parent = nullptr);
  ~qzDeclarativeItem() override;

  /// Loads and instantiates `url` on the engine, waiting for a remote or
  /// asynchronous component to finish. Returns false, with `errors()` filled,
  /// when the document does not load, gives no object or its root object is
  /// not a `QQuickItem`, or when no OpenGL context can be made; the item then
  /// paints nothing. A second load replaces the first document.
  bool load(const QUrl& url);
  /// The errors of the last `load` (the component's, then the host's own).
  const QList<QQmlError>& errors() const { return mErrors; }
  /// The document's root item, owned by this item; null before a good load.
  QQuickItem* rootObject() const { return mRoot; }

  /// The item's size in scene units; the root item and the frame follow.
  /// The size starts at the root item's own size after `load`.
  void setSize(const QSizeF& size);
  QSizeF size() const { return mSize; }

  /// Renders the document now, if it changed, and returns the frame
  /// (premultiplied ARGB at the item's size); a null image without a root
  /// item or with an empty size.
  QImage grabFrame();

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  bool sceneEvent(QEvent* event) override;

private:
  void clear();
  bool makeWindow();
  void markDirty();
  bool ensureFramebuffer();
  void forwardMouse(QEvent* event);
  void forwardHover(QEvent* event);

  QQmlEngine* mEngine;
  QList<QQmlError> mErrors;
  std::unique_ptr<QOpenGLContext> mContext;
  std::unique_ptr<QOffscreenSurface> mSurface;
  std::unique_ptr<QQuickRenderControl> mControl;
  std::unique_ptr<QQuickWindow> mWindow;
  std::unique_ptr<QOpenGLFramebufferObject> mFramebuffer;
  QQmlComponent* mComponent = nullptr;
  QQuickItem* mRoot = nullptr;
  QSizeF mSize;
  QImage mFrame;
  /// Where mFrame has pixels that are not fully transparent.
  QRegion mDrawn;
  bool mDirty = true;
  bool mInitialized = false;
};

} // namespace qz
