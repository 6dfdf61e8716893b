#pragma once

// The test view of the navigation tests: a GUI plug-in with a real
// QGraphicsView (1000 x 500) and background handler, the application with
// its DM manager, the software engine and a camera, and a navigation clock
// the tests drive (the one stand-in here: real timers would make the tests
// wait seconds for the marker and the animations).

#include "TestHost.h"

#include <KalKernel/KalArcballDevice.h>
#include <KalKernel/KalArcballMode.h>
#include <KalKernel/KalExamineDevice.h>
#include <KalKernel/KalGraphicsOrientation.h>
#include <KalKernel/KalGraphicsPlaneElement.h>
#include <KalKernel/KalLaserSightDevice.h>
#include <KalKernel/KalLaserSightMode.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalNavigationClock.h>
#include <KalKernel/kalNavigationTimer.h>

#include <qzGlView/qzGenericCameraController.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace navtest {

using V3 = Wm4::Vector3<float>;
using MoveDelta = qz::qzGenericCameraController::MoveDelta;

/// A clock whose time moves only when the test says so; its timers fire in
/// time order as it advances.
class DrivenClock : public kal::kalNavigationClock {
public:
  class Timer : public kal::kalNavigationTimer {
  public:
    Timer(DrivenClock& clock, int interval, bool singleShot, std::function<void()> callback)
        : mClock(clock), mInterval(interval), mSingleShot(singleShot), mCallback(std::move(callback)) {
      mClock.mTimers.insert(this);
    }
    ~Timer() override { mClock.mTimers.erase(this); }
    void start() override {
      mActive = true;
      mDue = mClock.mNow + mInterval;
    }
    void stop() override { mActive = false; }
    bool isActive() const override { return mActive; }

    DrivenClock& mClock;
    int mInterval;
    bool mSingleShot;
    std::function<void()> mCallback;
    bool mActive = false;
    std::int64_t mDue = 0;
  };

  std::int64_t nowMs() const override { return mNow; }
  std::unique_ptr<kal::kalNavigationTimer> createTimer(int intervalMs, bool singleShot,
                                                       std::function<void()> callback) override {
    return std::make_unique<Timer>(*this, intervalMs, singleShot, std::move(callback));
  }

  void advance(std::int64_t ms) {
    const std::int64_t end = mNow + ms;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* timer : mTimers)
        if (timer->mActive && timer->mDue <= end && (!next || timer->mDue < next->mDue)) next = timer;
      if (!next) break;
      mNow = next->mDue;
      if (next->mSingleShot) next->mActive = false;
      else next->mDue += std::max(next->mInterval, 1);
      next->mCallback();
    }
    mNow = end;
  }

  std::int64_t mNow = 1000;
  std::set<Timer*> mTimers;
};

class NavPlugin : public kaltest::TestGuiPlugin {
public:
  NavPlugin() {
    view.setScene(&scene);
    view.setGeometry(0, 0, 1000, 500);
  }
  QGraphicsView* getGraphicsView() override { return withView ? &view : nullptr; }
  QObject* getBackgroundEventHandler() override { return &handler; }
  bool projectToScreen(const Wm4::Vector3<float>&, QPoint& pixel) const override {
    pixel = QPoint(100, 50);
    return true;
  }

  QGraphicsScene scene;
  QGraphicsView view;
  QObject handler;
  bool withView = true;
};

class NavApplication : public kaltest::TestApplication {
public:
  explicit NavApplication(NavPlugin* plugin) : kaltest::TestApplication(plugin) {}
  kal::KalNavigationManager* getNavigationManager() const override { return navigation; }
  kal::KalNavigationManager* navigation = nullptr;
};

/// Camera at (0, -10, 0) looking at the origin along +Y, Z up.
class NavigationTest : public ::testing::Test {
protected:
  NavigationTest() : app(&plugin) {
    kal::kalNavigationClock::Install(&clock);
    app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
    app.renderer = new kal::qzDMRenderer(&app);
    app.getSettings().setValue(QStringLiteral("engine"), "software");
    EXPECT_TRUE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
    auto* camera = new qz::qzCamera();
    camera->SetFrustum(-0.5f, 0.5f, -0.25f, 0.25f, 1.0f, 1000.0f);
    camera->SetFrame(V3(0, -10, 0), V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 0));
    camera->updateMatrices();
    node = new qz::qzCameraNode(camera);
    engine()->setCameraNode(node);
    engine()->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(1000, 500));
    node->UpdateGS(true);
  }
  ~NavigationTest() override {
    delete app.navigation;
    app.navigation = nullptr;
    delete app.renderer;
    delete app.manager;
    kal::kalNavigationClock::Install(nullptr);
  }

  void startNavigation() {
    app.navigation = new kal::KalNavigationManager(&app, &plugin.scene);
    app.navigation->initializeNavigationManager();
  }
  kal::KalNavigationManager& nav() const { return *app.navigation; }
  qz::qzEngineInterface* engine() const { return app.renderer->getEngine(); }
  const qz::qzCamera& camera() const { return *node->getCamera(); }
  V3 position() const { return node->getLocalTranslate(); }

  /// One engine frame: the manager (priority 0), then its camera controller
  /// when enabled, then the scene update that carries the node to its
  /// camera.
  void frame(int ms) {
    qz::qzGenericRenderingContext context(engine());
    context.mElapsedTimeMs = ms;
    nav().updateController(&context);
    qz::qzGenericCameraController* controller = nav().getCameraController();
    if (controller->isControllerEnabled()) controller->updateController(&context);
    node->UpdateGS(true);
  }
  /// Frames until the queued moves are done (at most n).
  void finishMoves(int n = 100) {
    for (int i = 0; i < n && !nav().getMoveQueue().empty(); ++i) frame(16);
  }

  DrivenClock clock;
  NavPlugin plugin;
  NavApplication app;
  qz::qzCameraNode* node = nullptr;
};

/// One touch screen for the whole run: Qt keeps every device it is given,
/// so a device per test would pile up.
inline QTouchDevice* touchScreen() {
  static QTouchDevice* const device = QTest::createTouchDevice();
  return device;
}

/// Every component finite, the axes of unit length and orthogonal, R = D x U.
inline ::testing::AssertionResult isSoundCamera(const qz::qzCameraNode& node) {
  const V3 e = node.getLocalTranslate();
  const V3 d = node.getLocalDVector(), u = node.getLocalUVector(), r = node.getLocalRVector();
  for (const V3* v : {&e, &d, &u, &r})
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite((*v)[i])) return ::testing::AssertionFailure() << "not finite";
  for (const V3* v : {&d, &u, &r})
    if (std::fabs(v->Length() - 1.0f) > 1e-3f) return ::testing::AssertionFailure() << "axis length " << v->Length();
  if (std::fabs(d.Dot(u)) > 1e-3f || std::fabs(d.Dot(r)) > 1e-3f || std::fabs(u.Dot(r)) > 1e-3f)
    return ::testing::AssertionFailure() << "axes not orthogonal";
  if ((d.Cross(u) - r).Length() > 1e-3f) return ::testing::AssertionFailure() << "R is not D x U";
  return ::testing::AssertionSuccess();
}

} // namespace navtest
