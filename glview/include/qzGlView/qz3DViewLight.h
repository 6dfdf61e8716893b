#pragma once

#include <qzGlView/qz3DViewInterface.h>
#include <qzGlView/qzGlViewExport.h>

#include <QWidget>

#include <memory>

class QPainter;

namespace qz {

class qz3DViewLightOpenGLWidget;
class qz3DViewLightPrivate;
class qz3DViewLightSoftWidget;

/// A view of an engine's frames in a plain widget, without overlay scene or
/// input routing. One child fills it: a software child that shows frames
/// handed over as images or raw pixels, or, once OpenGL support is on, a
/// QGLWidget in whose context an OpenGL engine restores its frames. The
/// engine's statistics are drawn as shadowed text lines. Input reaches the
/// widget and its child through ordinary Qt delivery.
///
/// The engine is not owned; a destroyed light view unlinks it. GUI thread.
class QZGLVIEW_EXPORT qz3DViewLight : public QWidget, public qz3DViewInterface {
  Q_OBJECT
public:
  explicit qz3DViewLight(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~qz3DViewLight() override;

  /// Rebuilds the child when the flag changes; the engine moves to the new one.
  void setOpenGLSupport(bool enable, const QGLFormat& format) override;
  bool getOpenGLFormat(QGLFormat& format) override;
  bool isOpenGLSupport() const override;
  void makeCurrent() override;
  void makeQGlContextCurrent();
  /// An immediate paint of the OpenGL child.
  void paintQGL();

  void setEngine(qzEngineInterface* engine) override;
  qzEngineInterface* getEngine() override;
  const qzEngineInterface* getEngine() const override;
  /// True unless minimised.
  bool isVisible() const override;
  void redraw() override;

  /// These draw with the painter of the child's paint in progress; nothing
  /// at any other time.
  void drawImage(qzImageInterface* image) override;
  void drawBuffer(const unsigned char* bytes, std::uint32_t width, std::uint32_t height) override;
  /// White lines 15 pixels apart with a black shadow 2 pixels right and below.
  void drawText(int x, int y, const std::vector<std::string>& lines) override;
  /// False without an engine or without OpenGL support.
  bool screenShot(qzImage*& image) override;
  bool screenShot(const std::string& path) override;
  /// This widget.
  void* getBackgroundEventHandler() override;

  /// The child that shows the frames.
  QWidget* getCurrentChild() const;

public slots:
  void update();

private:
  friend class qz3DViewLightOpenGLWidget;
  friend class qz3DViewLightSoftWidget;
  void setCurrentPainter(QPainter* painter);

  std::unique_ptr<qz3DViewLightPrivate> d;
};

} // namespace qz
