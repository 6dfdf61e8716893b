#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

namespace kv::drawing::controller {
class DrawingController;
}

namespace kv::client {

class AnnotationViewManager;

/// What the main window lays over the 3D view: the "CONNECTION LOST" frame
/// and the 2D sketch editor. Owned by the declarative manager; the frame is
/// a child of the view (the view deletes it if it goes first). The sketch
/// editor and the annotation view manager belong to the plug-in. GUI thread.
class LUMERISPLUGIN_EXPORT OverlayWidget : public QObject {
  Q_OBJECT

public:
  OverlayWidget(QWidget* view, QObject* parent);
  ~OverlayWidget() override;

  /// Takes the plug-in's sketch controller as the overlay's 2D editor, kept
  /// hidden and read-only until a camera of the active task opens a sketch,
  /// and follows the annotations' hidden state. The manager may be null.
  void initializeEditor2D(drawing::controller::DrawingController* editor, AnnotationViewManager* annotations);
  drawing::controller::DrawingController* getEditor2D() const;

  /// Shows or hides the disconnected frame.
  void setDisconnected(bool disconnected);
  bool isDisconnected() const { return mDisconnected; }

signals:
  /// Something that hides geometry or annotations changed its state.
  void lockHiddenChanged();

public slots:
  void onLockHiddenChanged();

private:
  QPointer<QLabel> mDisconnectedFrame;
  QPointer<drawing::controller::DrawingController> mEditor2D;
  bool mDisconnected = false;
};

} // namespace kv::client
