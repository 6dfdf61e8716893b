#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <DeclarativeItem/qzDeclarativeItem.h>

#include <QObject>
#include <QPointer>

class QGraphicsRectItem;
class QGraphicsScene;
class QRectF;
class QWidget;

namespace kv::client {

class ContextInterface;
class OverlayWidget;
class Session;
class SessionWidget;

/// The declarative layers of the main window over its 3D view: the loading
/// screen that covers the view while the application is busy, the overlay,
/// the session view and the rubber-band rectangle of box selections. Owns
/// them all; owned by the main window. GUI thread.
///
/// The loading screen is "qrc:/qml/qml/kvLoading.qml" on the application's
/// declarative engine, at z 10 and always the scene's size. Without an
/// engine, or when the document does not load (its errors are logged), there
/// is no loading item and the status and progress calls do nothing.
class LUMERISPLUGIN_EXPORT DeclarativeManager : public QObject {
  Q_OBJECT

public:
  /// `view` is the 3D view (a `kv3DWidget`) whose scene the layers join;
  /// not owned.
  DeclarativeManager(QWidget* view, QObject* parent);
  ~DeclarativeManager() override;

  OverlayWidget* getOverlayWidget() const { return mOverlayWidget; }
  SessionWidget* getSessionWidget() const { return mSessionWidget; }
  /// Hidden at first, a red-orange frame; the picking behaviour shows it.
  QGraphicsRectItem* getSelectionRectangle() const { return mSelectionRectangle; }
  /// Null when the loading document could not be made.
  qz::qzDeclarativeItem* getLoadingItem() const { return mLoadingItem; }
  /// Gives the session view and the 2D editor the plug-in's session and
  /// context.
  void connectSession(Session* session, ContextInterface* context);

  /// Shows the loading screen for a `kal::qzDMIApplication::AppStatus`:
  /// 0 hides it and resets the bar, 1, 2 and 6 show it with "Loading",
  /// "Saving" or "Computing", an empty bar and the cancel button, 3 shows
  /// "Cancelling" over the bar as it is; other values change nothing.
  void setApplicationStatus(int status);
  /// 0 to 1 fills the bar; a negative value runs the endless bar.
  void setProgress(float progress);

signals:
  /// The loading screen's cancel button was clicked.
  void cancelled();

public slots:
  void onSceneRectChanged(const QRectF& rect);

private:
  void createLoadingItem(QWidget* view);

  // The scene deletes the items it holds when it goes first.
  QPointer<QGraphicsScene> mScene;
  QGraphicsRectItem* mSelectionRectangle;
  bool mRectangleInScene = false;
  OverlayWidget* mOverlayWidget;
  QPointer<qz::qzDeclarativeItem> mLoadingItem;
  SessionWidget* mSessionWidget;
};

} // namespace kv::client
