// The splash page with its loader bar and the waiting overlay with its
// progress bar, built on a real handler and drawn into images.

#include "HubWindowsFixture.h"

#include <LumerisHubTray/AnimatedProgressBar.h>
#include <LumerisHubTray/HorizontalLoaderWidget.h>
#include <LumerisHubTray/Splashscreen.h>
#include <LumerisHubTray/WaitWidget.h>

#include <qzSystem/qzSystemUtils.h>

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

namespace {

using kv::AnimatedProgressBar;
using kv::HorizontalLoaderWidget;
using kv::Splashscreen;
using kv::WaitWidget;

QImage render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

/// A bar whose clock stands still at its creation plus elapsedMs, counting
/// its paints.
class StillBar : public AnimatedProgressBar {
public:
  StillBar() : AnimatedProgressBar(nullptr), mCreation(qz::qzSystemUtils::GetTimeBaseMs()) {}
  std::int64_t elapsedMs = 0;
  int paints = 0;

protected:
  std::int64_t getTimeBaseMs() const override { return mCreation + elapsedMs; }
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    AnimatedProgressBar::paintEvent(event);
  }

private:
  std::int64_t mCreation;
};

std::int64_t processCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

void runEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace

// The widgets need the fixture's application only.
class HorizontalLoader : public HubWindowsTest {};

TEST_F(HorizontalLoader, StepsBothPillsAndWrapsAtOne) {
  HorizontalLoaderWidget loader(nullptr);
  const float step = 16.f / 2150.f;
  loader.onTimeout();
  EXPECT_FLOAT_EQ(loader.firstPosition(), step);
  EXPECT_FLOAT_EQ(loader.secondPosition(), -1.f + step);
  int ticks = 1;
  while (loader.firstPosition() > 0.f) {
    const float before = loader.firstPosition();
    loader.onTimeout();
    ++ticks;
    if (loader.firstPosition() < 0.f) {
      EXPECT_GE(before + step, 1.f);
    }
    ASSERT_LT(ticks, 1000);
  }
  EXPECT_EQ(loader.firstPosition(), -1.f);
  EXPECT_GE(ticks, 134);
  EXPECT_LE(ticks, 136);
  // The other pill has crossed the widget meanwhile: one width ahead.
  EXPECT_NEAR(loader.secondPosition(), 0.f, step);
}

// The splash page holding the loader is hidden for most of the hub's life:
// its 16 ms timer must not wake the process all that time.
TEST_F(HorizontalLoader, AnimatesOnlyWhileShown) {
  QWidget window;
  auto* loader = new HorizontalLoaderWidget(&window);
  EXPECT_FALSE(loader->isAnimating());
  window.show();
  EXPECT_TRUE(loader->isAnimating());
  const float start = loader->firstPosition();
  runEventLoopFor(200);
  EXPECT_GT(loader->firstPosition(), start);
  window.hide();
  EXPECT_FALSE(loader->isAnimating());
  const float stopped = loader->firstPosition();
  runEventLoopFor(100);
  EXPECT_EQ(loader->firstPosition(), stopped);
}

TEST_F(HorizontalLoader, DrawsHalfWidthPillsWithHalfHeightRadius) {
  HorizontalLoaderWidget loader(nullptr);
  loader.resize(301, 6);
  const QImage image = render(loader);
  // The pill at 0 covers [0, 150); the one at -1 lies left of the widget.
  EXPECT_EQ(image.pixel(75, 3), QColor(Qt::white).rgba());
  EXPECT_EQ(alphaAt(image, 3, 3), 255);
  EXPECT_EQ(alphaAt(image, 146, 3), 255);
  EXPECT_EQ(alphaAt(image, 151, 3), 0);
  EXPECT_EQ(alphaAt(image, 250, 3), 0);
  // Radius 3: the corner pixel is cut, the one three pixels in is not.
  EXPECT_LT(alphaAt(image, 0, 0), 128);
  EXPECT_EQ(alphaAt(image, 3, 0), 255);
}

class SplashPage : public HubWindowsTest {};

TEST_F(SplashPage, FormThemeAndProgressTimerFollowStatesFourAndFive) {
  kv::ConnectionHandler* handler = makeController();
  Splashscreen splash(handler, mController.get());
  auto* message = splash.findChild<QLabel*>(QStringLiteral("progressMessageLabel"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QString());
  EXPECT_EQ(splash.size(), QSize(700, 395));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.findChild<QWidget*>(QStringLiteral("gradientFrame"))->isHidden());
  EXPECT_EQ(splash.loader()->height(), 6);
  EXPECT_TRUE(splash.styleSheet().startsWith(QStringLiteral(".defaultBack")) ||
              splash.styleSheet().contains(QStringLiteral("defaultBack")));
  EXPECT_TRUE(splash.styleSheet().endsWith(
      QStringLiteral("QProgressBar::chunk { background-color: rgba(255,255,255,255); }\n")));

  splash.onStateChanged(3, 5);
  EXPECT_FALSE(splash.isProgressTimerActive());
  for (int round = 0; round < 2; ++round) {
    message->setText(QStringLiteral("from an earlier start"));
    splash.onStateChanged(18, 4);
    EXPECT_EQ(message->text(), QString());
    EXPECT_TRUE(splash.isProgressTimerActive());
  }
  splash.onStateChanged(4, 5);
  EXPECT_FALSE(splash.isProgressTimerActive());
  // A viewer that dies while starting goes from 4 to 12 and on to 11 and 3:
  // the timer of the hidden page stops there as well.
  splash.onStateChanged(18, 4);
  splash.onStateChanged(4, 12);
  EXPECT_FALSE(splash.isProgressTimerActive());
}

class Overlay : public HubWindowsTest {
protected:
  void SetUp() override {
    HubWindowsTest::SetUp();
    mHandler = makeController();
    mWindow.resize(640, 400);
    mWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mWindow));
    mOverlay = new WaitWidget(mHandler, &mWindow);
  }
  template <class T = QWidget> T* part(const char* name) {
    T* found = mOverlay->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  kv::ConnectionHandler* mHandler = nullptr;
  QWidget mWindow;
  WaitWidget* mOverlay = nullptr;
};

TEST_F(Overlay, StartShowsProgressOrLoaderAndStopResets) {
  EXPECT_FALSE(mOverlay->isVisible());
  struct Case {
    bool withProgress;
    bool withCancel;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    mOverlay->startWait(14, QStringLiteral("Downloading"), c.withProgress, c.withCancel);
    EXPECT_TRUE(mOverlay->isVisible());
    EXPECT_EQ(mOverlay->size(), mWindow.size());
    EXPECT_EQ(mOverlay->waitId(), 14);
    EXPECT_EQ(part<QLabel>("waitLabel")->text(), QStringLiteral("Downloading"));
    EXPECT_EQ(part("animatedProgress")->isVisible(), c.withProgress);
    EXPECT_EQ(part("loaderWidget")->isVisible(), !c.withProgress);
    EXPECT_EQ(part("cancelFrame")->isVisible(), c.withCancel);
  }
  mOverlay->stopWait();
  EXPECT_FALSE(mOverlay->isVisible());
  // A value that arrives while hidden is kept; stopping sets it back to 0.
  mOverlay->updateProgress(42);
  EXPECT_EQ(mOverlay->progress(), 42);
  mOverlay->startWait(15, QStringLiteral("Installing"), true, false);
  EXPECT_EQ(mOverlay->progress(), 42);
  mOverlay->stopWait();
  EXPECT_EQ(mOverlay->progress(), 0);
  EXPECT_EQ(part<QLabel>("waitLabel")->text(), QString());
}

TEST_F(Overlay, ConsentShowsOnlyInsideTheCancelFrame) {
  for (bool withCancel : {false, true}) {
    mOverlay->startWait(11, QStringLiteral("Connecting"), false, withCancel);
    mOverlay->onConnectionRequestUserConsent(QStringLiteral("Unverified server"));
    EXPECT_EQ(part<QLabel>("dangerLabel")->text(), QStringLiteral("Unverified server"));
    EXPECT_EQ(part("proceedButton")->isVisible(), withCancel);
    EXPECT_EQ(part("dangerLabel")->isVisible(), withCancel);
    EXPECT_TRUE(part("label")->isHidden());
    mOverlay->onConnectionEndRequestUserConsent();
    EXPECT_FALSE(part("proceedButton")->isVisible());
    EXPECT_TRUE(part<QLabel>("dangerLabel")->text().isEmpty());
    EXPECT_EQ(part("label")->isVisible(), withCancel);
  }
  // A new wait resets a question still shown.
  mOverlay->onConnectionRequestUserConsent(QStringLiteral("Unverified server"));
  mOverlay->startWait(11, QStringLiteral("Connecting"), false, true);
  EXPECT_FALSE(part("proceedButton")->isVisible());
}

TEST_F(Overlay, SlowServersBringCancelAndItHandsTheWaitIdBack) {
  mOverlay->startWait(19, QStringLiteral("Starting"), true, false);
  mOverlay->onServerStartingTooLong();
  EXPECT_TRUE(part("cancelFrame")->isVisible());
  EXPECT_FALSE(part("footerFrame")->isVisible());
  mOverlay->serverStartingFinallyStarted();
  EXPECT_FALSE(part("cancelFrame")->isVisible());
  EXPECT_TRUE(part("footerFrame")->isVisible());
  mOverlay->stopWait();

  // CANCEL hands the wait id back: 11 ends a sign-in (and its consent
  // question), another code leaves it.
  QString error;
  ASSERT_TRUE(mHandler->connectDirectory(directory(QStringLiteral("Corp"), 1), 1, false, error));
  ASSERT_EQ(mHandler->currentState(), 11);
  QSignalSpy ended(mHandler, &kv::ConnectionHandler::endRequestUserConsent);
  for (auto [waitId, endings] : {std::pair{14, 0}, std::pair{11, 1}}) {
    mOverlay->startWait(waitId, QStringLiteral("Connecting"), false, true);
    part<QPushButton>("cancelButton")->click();
    EXPECT_EQ(ended.count(), endings) << waitId;
  }
}

TEST_F(Overlay, BarDrawsTrackFillAndDotsFromTheFilledEdge) {
  StillBar bar;
  bar.resize(200, 5);
  // r = 2.5, pitch 21: with no progress the first dot starts at int(-2.5).
  QImage image = render(bar);
  EXPECT_EQ(alphaAt(image, 10, 2), 15);
  EXPECT_GE(alphaAt(image, 21, 2), 200);
  EXPECT_GE(alphaAt(image, 0, 2), 200);
  EXPECT_EQ(alphaAt(image, 30, 2), 15);
  // Half done: opaque to x = 100, the dots follow from int(97.5).
  bar.setProgress(50);
  image = render(bar);
  EXPECT_EQ(alphaAt(image, 50, 2), 255);
  EXPECT_EQ(alphaAt(image, 110, 2), 15);
  EXPECT_GE(alphaAt(image, 120, 2), 200);
  // About 100 ms later the dots are three pixels further left.
  bar.elapsedMs = 101;
  image = render(bar);
  EXPECT_GE(alphaAt(image, 117, 2), 200);
  EXPECT_EQ(alphaAt(image, 124, 2), 15);
}

TEST_F(Overlay, ShownBarRepaintsFromItsTimerAndTheProcessIdles) {
  auto* bar = new StillBar;
  bar->setParent(part("progressFrame"));
  part("progressFrame")->layout()->addWidget(bar);
  mOverlay->startWait(14, QStringLiteral("Downloading"), true, true);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->height(), 5);
  EXPECT_EQ(part("animatedProgress")->height(), 5);
  EXPECT_TRUE(bar->isAnimating());
  auto* frameTimer = bar->findChild<QTimer*>();
  ASSERT_NE(frameTimer, nullptr);
  EXPECT_EQ(frameTimer->interval(), 33);

  runEventLoopFor(200);
  bar->paints = 0;
  const std::int64_t cpuBefore = processCpuMs();
  runEventLoopFor(2000);
  const std::int64_t cpuMs = processCpuMs() - cpuBefore;
  // About 60 frames in two seconds; a bar that asked for its next frame
  // from inside its paint would draw as fast as the loop turns.
  EXPECT_GE(bar->paints, 10);
  EXPECT_LE(bar->paints, 90);
  EXPECT_LT(cpuMs, 100) << "the overlay kept the process busy";

  mOverlay->stopWait();
  EXPECT_FALSE(bar->isAnimating());

  // A wait without progress shows the loader: the process idles as well.
  delete bar;
  mOverlay->startWait(11, QStringLiteral("Connecting"), false, true);
  ASSERT_TRUE(part("loaderWidget")->isVisible());
  runEventLoopFor(200);
  const std::int64_t loaderCpuBefore = processCpuMs();
  runEventLoopFor(2000);
  EXPECT_LT(processCpuMs() - loaderCpuBefore, 100) << "the loader kept the process busy";
}
