/*
 * Owns the layers shown over the view: the loading item, the selection rectangle, the overlay and
 * the session widget. The constructor builds them on the view's scene, if it has one;
 * connectSession hands session and context to the widgets, while status and progress go to the
 * loading item as properties of its QML root object. That item may be missing, when the view gives
 * no engine or the document fails to load, so the methods that use it test it first.
 */
#include <LumerisPlugin/DeclarativeManager.h>

#include "DeclarativeDocument.h"

#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/SessionWidget.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <KalKernel/qzDMIApplication.h>

#include <QBrush>
#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>
#include <QQuickItem>
#include <QUrl>

namespace kv::client {

namespace {

QGraphicsRectItem* makeSelectionRectangle() {
  // The size of -1 by -1 makes an empty rectangle. The pen has its own copy of the colour, so
  // lowering the alpha from 128 to 48 below affects only the brush.
  auto* rectangle = new QGraphicsRectItem(0, 0, -1, -1);
  QColor colour(255, 179, 0, 128);
  rectangle->setPen(QPen(colour, 2));
  colour.setAlpha(48);
  rectangle->setBrush(QBrush(colour, Qt::SolidPattern));
  rectangle->hide();
  return rectangle;
}

} // namespace

DeclarativeManager::DeclarativeManager(QWidget* view, QObject* parent)
    : QObject(parent), mScene(qobject_cast<QGraphicsView*>(view) ? qobject_cast<QGraphicsView*>(view)->scene() : nullptr),
      mSelectionRectangle(makeSelectionRectangle()), mOverlayWidget(new OverlayWidget(view, this)) {
  if (mScene) {
    // The layers move and change size often; an index would only cost.
    mScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    mScene->addItem(mSelectionRectangle);
    // Recorded because the destructor must still know it after the scene is gone.
    mRectangleInScene = true;
  }
  createLoadingItem(view);
  if (mScene) connect(mScene, &QGraphicsScene::sceneRectChanged, this, &DeclarativeManager::onSceneRectChanged);
  auto* view3D = qobject_cast<kv3DWidget*>(view);
  kal::qzDMIApplication* application = view3D ? view3D->getApplication() : nullptr;
  mSessionWidget =
      new SessionWidget(application, application ? application->getDeclarativeEngine() : nullptr, mScene, this);
}

DeclarativeManager::~DeclarativeManager() {
  // A scene that went first took the items it held with it.
  const bool ownsRectangle = mScene || !mRectangleInScene;
  if (mScene) {
    if (mLoadingItem) mScene->removeItem(mLoadingItem);
    mScene->removeItem(mSelectionRectangle);
  }
  delete mSessionWidget;
  delete mOverlayWidget;
  delete mLoadingItem.data();
  if (ownsRectangle) delete mSelectionRectangle;
}

void DeclarativeManager::createLoadingItem(QWidget* view) {
  auto* view3D = qobject_cast<kv3DWidget*>(view);
  kal::qzDMIApplication* application = view3D ? view3D->getApplication() : nullptr;
  mLoadingItem = makeDeclarativeItem(application ? application->getDeclarativeEngine() : nullptr,
                                     QUrl(QStringLiteral("qrc:/qml/qml/kvLoading.qml")), 10.0,
                                     mScene);
  if (!mLoadingItem) return;
  // The signal comes from the QML document, so there is no C++ member to point to and it is
  // connected by name.
  connect(mLoadingItem->rootObject(), SIGNAL(cancelled()), this, SIGNAL(cancelled()));
  mLoadingItem->hide();
}

void DeclarativeManager::connectSession(Session* session, ContextInterface* context) {
  mSessionWidget->setSession(session, context);
  mOverlayWidget->connectEditor2D(session, context);
}

void DeclarativeManager::setApplicationStatus(int status) {
  if (!mLoadingItem) return;
  QObject* root = mLoadingItem->rootObject();
  const auto show = [&](const char* text) {
    root->setProperty("text", QCoreApplication::translate("MainWidget", text));
    root->setProperty("progressState", QStringLiteral("show"));
    root->setProperty("progress", 0.0);
    root->setProperty("cancellable", true);
    mLoadingItem->show();
  };
  switch (status) {
  case kal::qzDMIApplication::AppStatusIdle:
    root->setProperty("progress", 0.0);
    root->setProperty("progressState", QStringLiteral("show"));
    mLoadingItem->hide();
    break;
  case kal::qzDMIApplication::AppStatusImporting: show("Loading"); break;
  case kal::qzDMIApplication::AppStatusStoring: show("Saving"); break;
  case kal::qzDMIApplication::AppStatusExporting: show("Computing"); break;
  case kal::qzDMIApplication::AppStatusCancelling:
    // Only the text changes, so the progress reached so far is kept.
    root->setProperty("text", QCoreApplication::translate("MainWidget", "Cancelling"));
    mLoadingItem->show();
    break;
  default: break;
  }
}

void DeclarativeManager::setProgress(float progress) {
  // The value goes on as it is, without a range check. One set before an operation's status
  // arrives is lost, since setApplicationStatus starts the operation from 0.0.
  if (mLoadingItem) mLoadingItem->rootObject()->setProperty("progress", double(progress));
}

void DeclarativeManager::onSceneRectChanged(const QRectF& rect) {
  if (mLoadingItem) mLoadingItem->setSize(rect.size());
}

} // namespace kv::client
