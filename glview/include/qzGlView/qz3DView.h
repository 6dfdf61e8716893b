#pragma once

#include <qzGlView/qz3DViewInterface.h>
#include <qzGlView/qzGlViewExport.h>

#include <QGraphicsView>

#include <memory>

class QBrush;
class QCursor;
class QPainter;

namespace qz {

class qz3DViewPrivate;
class qz3DViewPrivateScene;

/// The widget that shows an engine's frames. A QGraphicsView over a private
/// overlay scene that it creates and never replaces: the engine's last frame
/// is the scene's background, the scene's items (annotations, labels, tool
/// widgets) are painted over it and the engine's statistics in the
/// foreground. A repaint never renders the scene again: it restores the
/// engine's last frame. With OpenGL support the viewport is a QGLWidget
/// (owned) in whose context an OpenGL engine restores its frames.
///
/// Input that no item takes goes to the background event handler. The
/// engine is not owned; a destroyed view unlinks it first. GUI thread only.
class QZGLVIEW_EXPORT qz3DView : public QGraphicsView, public qz3DViewInterface {
  Q_OBJECT
public:
  explicit qz3DView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~qz3DView() override;

  void setOpenGLSupport(bool enable, const QGLFormat& format) override;
  bool getOpenGLFormat(QGLFormat& format) override;
  bool isOpenGLSupport() const override;
  void makeCurrent() override;

  /// Unlinks the previous engine; gives the new one this view, its size
  /// and a viewport of that size.
  void setEngine(qzEngineInterface* engine) override;
  qzEngineInterface* getEngine() override;
  const qzEngineInterface* getEngine() const override;
  /// True unless the view is minimised.
  bool isVisible() const override;
  /// The next paint shows the engine's newest frame.
  void redraw() override;

  /// Frames drawn while the engine restores one (inside a paint); nothing at
  /// any other time. The image is the image drivers' Qt wrapper.
  void drawImage(qzImageInterface* image) override;
  /// Premultiplied ARGB words, width * 4 bytes a line, not copied.
  void drawBuffer(const unsigned char* bytes, std::uint32_t width, std::uint32_t height) override;
  /// Nothing: the statistics are the overlay's text item.
  void drawText(int x, int y, const std::vector<std::string>& lines) override;
  bool screenShot(qzImage*& image) override;
  bool screenShot(const std::string& path) override;
  void* getBackgroundEventHandler() override;

  /// With resetToChecker the checker tile comes back and the brush is ignored.
  void setBackgroundBrush(const QBrush& brush, bool resetToChecker);
  /// The brush fills the view under the frame (transparent parts show it).
  void setBackgroundBrushEnabled(bool enabled);
  bool isBackgroundBrushEnabled() const;
  /// The average time between two paints over the last averaging window.
  float getElapsedMsBetweenTwoQtDraw() const;
  /// Refused with a warning: the overlay scene stays.
  virtual void setScene(QGraphicsScene* scene);
  void forceCursor(const QCursor& cursor);

  /// The overlay scene, owned by the view.
  qz3DViewPrivateScene* getOverlayScene() const;

public slots:
  void update();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class qz3DViewPrivateScene;
  /// Set by the overlay scene while it composes a frame.
  void setCurrentPainter(QPainter* painter);

  std::unique_ptr<qz3DViewPrivate> d;
};

} // namespace qz
