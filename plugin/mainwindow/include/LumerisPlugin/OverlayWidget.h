#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <KalKernel/kalFrameUpdater.h>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QGraphicsView;
class QQmlEngine;
class QRectF;
class QWidget;

namespace kal {
class qzDMIApplication;
}

namespace kv::drawing::controller {
class DrawingController;
}

namespace kv::client {

class AnnotationViewManager;
class ContextInterface;
class Editor2DWidget;
class Session;

/// What the main window lays over the 3D view, as two declarative items in
/// the view's scene: the overlay ("kvOverlayWidget.qml", z 1: the loader's
/// state, the quick-hide button and the hidden-space banner, the annotation
/// button, the "CONNECTION LOST" frame) and the toasts ("toastMessage.qml",
/// z 15). This object is their only bridge: it writes their properties,
/// calls their functions and listens to their signals, and watches the
/// loader once per frame as a frame updater of the application.
///
/// Owned by the declarative manager; the items belong to this object. The
/// sketch editor and the annotation view manager belong to the plug-in.
/// Without an item (no engine, or its document failed and was logged) the
/// calls that concern it do nothing. GUI thread.
class LUMERISPLUGIN_EXPORT OverlayWidget : public QObject, public kal::kalFrameUpdater {
  Q_OBJECT

public:
  /// `view` is the 3D view (a `kv3DWidget`) whose scene the items join.
  OverlayWidget(QWidget* view, QObject* parent);
  ~OverlayWidget() override;

  /// Keeps the plug-in's sketch controller hidden and read-only until a
  /// camera of the active task opens a sketch, makes the 2D editor over it
  /// (once; owned by the overlay), and follows the annotations' hidden
  /// state. Either may be null.
  void initializeEditor2D(drawing::controller::DrawingController* sketch, AnnotationViewManager* annotations);
  /// Binds the 2D editor to the session, the context and the overlay's
  /// editor bar; nothing before initializeEditor2D.
  void connectEditor2D(Session* session, ContextInterface* context);
  Editor2DWidget* getEditor2D() const;

  /// Shows a toast of the text as it stands, never read as markup (toasts
  /// carry texts of servers, files, scripts and other users). Dropped when
  /// `priority` is below the shown toast's. A text without visible
  /// characters (also read as markup) clears the toasts.
  /// The button is connected to `receiver`'s `slot` (a `SLOT()` string)
  /// only when both are given; the previous toast's connection is always
  /// removed. A duration of 0 or less keeps the toast until dismissed. The
  /// priority holds until the next shown or cleared toast.
  void pushToastMessage(const QString& text, const QString& button, QObject* receiver, const char* slot,
                        std::int32_t durationMs, std::uint32_t priority);
  /// Drops the queue, hides the toast and resets the priority to 0.
  void clearToastMessage();
  std::uint32_t getToastPriority() const { return mToastPriority; }

  void setAnnotationVisible(bool visible);
  /// Pulses the annotation button while the annotations load.
  void setAnnotationAnimation(bool on);
  /// Shows or hides the disconnected frame.
  void setDisconnected(bool disconnected);
  bool isDisconnected() const { return mDisconnected; }
  /// Shows or hides the overlay and the orientation widget; toasts stay.
  void setOverlayVisible(bool visible);
  /// Rings the quick-hide button once, unless it is ringing.
  void startHidePulse();

  /// The INFO line logged each time the spinner stops.
  static constexpr const char* kVisibleGeometryLoaded = "Streaming: the visible geometry is loaded";

  /// One frame's loader state: working shows the spinner at once; the
  /// spinner, out-of-budget and error flags follow a stop only after 200 ms
  /// without work, and each is written only when it changed. The spinner's
  /// stop is logged (kVisibleGeometryLoaded).
  void showLoaderState(bool working, bool outOfBudget, bool error);

  qz::qzDeclarativeItem* getOverlayItem() const { return mOverlayItem; }
  qz::qzDeclarativeItem* getToastItem() const { return mToastItem; }

  void onFrameUpdate() override;
  void cancelTreatment() override {}

signals:
  /// Something that hides geometry or annotations changed its state.
  void lockHiddenChanged();
  /// The overlay's annotation button was clicked.
  void clearLockedAnnotations();

public slots:
  void onSceneRectChanged(const QRectF& rect);
  void onClearHiddenGeometries();
  void onSwitchVisibleSpace();
  void onLockHiddenChanged();
  void onIsHiddenVisibleSpaceChanged();
  void onHoverDragHandle(bool hover);

private:
  qz::qzDeclarativeItem* createItem(const char* url, qreal z);
  void setOverlayProperty(const char* name, const QVariant& value);

  kal::qzDMIApplication* mApplication = nullptr;
  QPointer<QGraphicsView> mView;
  QPointer<QObject> mToastReceiver;
  QByteArray mToastSlot;
  QPointer<Editor2DWidget> mEditor2D;
  QPointer<AnnotationViewManager> mAnnotations;
  // Deleted with the scene when it goes first.
  QPointer<qz::qzDeclarativeItem> mOverlayItem;
  QPointer<qz::qzDeclarativeItem> mToastItem;
  QElapsedTimer mLoaderHold;
  std::uint32_t mToastPriority = 0;
  bool mLoaderLoading = false;
  bool mLoaderOutOfBudget = false;
  bool mLoaderError = false;
  bool mDisconnected = false;
  bool mFrameUpdaterInstalled = false;
};

} // namespace kv::client
