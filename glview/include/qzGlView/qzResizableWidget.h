#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace qz {

namespace impl {
struct ResizableWidgetForm;
}

/// A frameless widget whose border can be dragged: eight handles of 9
/// pixels (four edges, four corners) around the central widget turn drags
/// into a new size and position of the window to resize. Owners build their
/// content in getCentralWidget(), name the window with setResizableWidget
/// (default: the outermost ancestor) and choose the draggable borders.
/// The size limits are this widget's minimumSizeHint() and maximumSize().
/// GUI thread only.
class QZGLVIEW_EXPORT qzResizableWidget : public QWidget {
  Q_OBJECT
public:
  explicit qzResizableWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~qzResizableWidget() override;

  QWidget* getCentralWidget() const;
  /// Not owned; null means the outermost widget above this one.
  void setResizableWidget(QWidget* widget) { mResizableWidget = widget; }
  /// Enables the handles whose borders are all in the set.
  void setResizableAreas(Qt::DockWidgetAreas areas);
  /// Replaces the background frame's style class by this one.
  void setBackgroundFrameClass(const QString& name);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Stops a border from moving outward while the cursor is on the inner
  /// side of the handle's centre line.
  void checkDelta(QPoint& delta, QWidget* handle) const;
  Qt::DockWidgetAreas getDockFlags(QWidget* handle) const;
  void onMouseDelta(const QPoint& delta, Qt::DockWidgetAreas areas);
  /// The cursor's global position: the seam through which tests drive
  /// drags without moving the X server's pointer.
  virtual QPoint getCursorPosition() const;

private:
  impl::ResizableWidgetForm* mUi;
  // A destroyed one reads as null, so the window is resized instead.
  QPointer<QWidget> mResizableWidget;
  QPoint mLastMousePosition;
};

} // namespace qz
