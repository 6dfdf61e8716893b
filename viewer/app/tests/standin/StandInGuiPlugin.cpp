// A GUI plug-in for the viewer's tests (the review plug-in does not exist
// here). It records to the file named by KALVIEWER_STANDIN_REPORT how the
// viewer drives it, one line each: "box <title> | <text>" for every message
// box (closed at once, so a start never hangs on one), "state <n>" and
// "userData <text>" read from the splash screen, "frame" at the first
// frame, "message <arguments joined by |>" for a forwarded start. A
// forwarded "--standin-quit" ends the event loop with 0.
//
// KALVIEWER_STANDIN_SPLASH names the splash program (default: the running
// program); KALVIEWER_STANDIN_WAIT_STATE=1 makes initializeGuiPlugin poll
// the splash screen's state until the hand-over or the end of the hub.
#include <KalViewer/LoginSplashScreen.h>
#include <KalViewer/PluginManager.h>

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalGUIPlugin.h>

#include <qzGlView/qz3DView.h>
#include <qzRendering/qzOpenGLEngine.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGLFormat>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

void record(const QString& text) {
  const QByteArray path = qgetenv("KALVIEWER_STANDIN_REPORT");
  if (path.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(path));
  if (file.open(QIODevice::Append)) file.write(text.toUtf8() + '\n');
}

bool refuseYes(const QString& key, const QString&, QString& value, QString& errorMessage) {
  if (value != QLatin1String("yes")) return true;
  errorMessage = key + QStringLiteral(" is refused");
  return false;
}

// Holds back the paints of the 3D view until the engine is ready.
class PaintGate : public QObject {
public:
  bool eventFilter(QObject*, QEvent* event) override { return !open && event->type() == QEvent::Paint; }
  bool open = false;
};

class StandInGuiPlugin : public kal::kalGUIPlugin {
public:
  StandInGuiPlugin() : kal::kalGUIPlugin(QStringLiteral("StandIn"), QStringLiteral("Stand-in plug-in")) {
    // Message boxes are recorded and closed as soon as they open.
    mBoxWatch.setInterval(20);
    QObject::connect(&mBoxWatch, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      record(QStringLiteral("box %1 | %2").arg(box->windowTitle(), box->text()));
      // What the settings file holds while the box is open.
      if (auto* manager = dynamic_cast<kal::PluginManager*>(&getApplication()))
        record(QStringLiteral("boxengine ") +
               QSettings(manager->getSettingsFilePath(), QSettings::IniFormat).value(QStringLiteral("engine")).toString());
      box->accept();
    });
    mBoxWatch.start();
  }
  ~StandInGuiPlugin() override {
    delete mNavigation;
    delete mWidget;
  }

  void notifyAppEvent(kal::kalAppEvent) override {}
  void declareDefaultSettings() override {
    kal::KalControlCenter::RegisterSetting(QStringLiteral("StandIn/refused"), QStringLiteral("no"), &refuseYes);
  }
  bool initializePlugin() override { return true; }
  void finalizePlugin() override { record(QStringLiteral("finalized")); }
  void clearPlugin() override {}
  const QString& getPluginId() const override { return mId; }
  bool initializeGuiPlugin() override {
    mPaintGate.open = true;
    auto* manager = dynamic_cast<kal::PluginManager*>(&getApplication());
    auto* splash = manager ? dynamic_cast<LoginSplashScreen*>(manager->splashScreen()) : nullptr;
    if (!splash || qgetenv("KALVIEWER_STANDIN_WAIT_STATE") != "1") return true;
    QElapsedTimer clock;
    clock.start();
    int state = splash->state();
    while (state != 1 && state != 2 && state != -2 && clock.elapsed() < 20000) {
      QThread::msleep(10);
      QCoreApplication::processEvents();
      state = splash->state();
    }
    record(QStringLiteral("state %1").arg(state));
    const QVariantList data = splash->userData().toList();
    record(QStringLiteral("userData %1").arg(data.isEmpty() ? QString() : data.first().toString()));
    return true;
  }
  void finalizeGuiPlugin() override {}
  void clearGuiPlugin() override {}
  void createGuiWidget() override {
    mWidget = new QWidget();
    mWidget->resize(320, 240);
    new QVBoxLayout(mWidget);
  }
  QWidget* getApplicationWidget() override { return mWidget; }
  QGraphicsView* getGraphicsView() override { return mView; }
  QObject* getBackgroundEventHandler() override { return nullptr; }
  void getSplashExeName(QString& name) override {
    const QByteArray named = qgetenv("KALVIEWER_STANDIN_SPLASH");
    name = named.isEmpty() ? QCoreApplication::applicationFilePath() : QString::fromLocal8Bit(named);
  }
  void onApplicationStatusChanged(kal::qzDMIApplication::AppStatus, const QString&) override {}
  void updateOneFrame() override {
    if (mFrames++ == 0) record(QStringLiteral("frame"));
  }
  void setProgress(float) override {}
  void initialize3DWidget(qz::qzEngineInterface* engine) override {
    mView = new qz::qz3DView(mWidget);
    mWidget->layout()->addWidget(mView);
    if (dynamic_cast<qz::qzOpenGLEngine*>(engine)) {
      // The OpenGL context exists once the window does; nothing is painted
      // before the viewer has initialised the engine.
      mWidget->show();
      mView->setOpenGLSupport(true, QGLFormat::defaultFormat());
      mView->viewport()->installEventFilter(&mPaintGate);
    }
    mView->setEngine(engine);
    mNavigation = new kal::KalNavigationManager(&getApplication(), mView->scene());
    mNavigation->initializeNavigationManager();
  }
  kal::KalNavigationManager* getNavigationManager() override { return mNavigation; }
  bool isBeingClosed() const override { return false; }
  bool projectToScreen(const Wm4::Vector3<float>&, QPoint&) const override { return false; }
  bool projectToScreenF(const Wm4::Vector3<float>&, QPointF&) const override { return false; }
  void projectFromScreenF(const QPointF&, const Wm4::Vector4<float>&, Wm4::Vector3<float>&) const override {}
  void onApplicationMsgReceived(const QStringList& arguments) override {
    record(QStringLiteral("message ") + arguments.join(QLatin1Char('|')));
    if (arguments == QStringList{QStringLiteral("--standin-quit")}) QCoreApplication::exit(0);
  }

private:
  QString mId = QStringLiteral("standin.gui");
  QWidget* mWidget = nullptr;
  qz::qz3DView* mView = nullptr;
  kal::KalNavigationManager* mNavigation = nullptr;
  QTimer mBoxWatch;
  PaintGate mPaintGate;
  int mFrames = 0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) kal::qzDMPlugin* getPlugin() { return new StandInGuiPlugin(); }
