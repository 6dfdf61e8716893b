/*
 * Checks that a burst of onScroll calls leads to one delayed scrollUpdate, and that the version
 * functions give fixed texts. The recording widget stamps updates with the clock the test starts
 * before scrolling, so both times share one origin.
 */
#include <KalViewer/KalViewerVersion.h>
#include <KalViewer/qzScrollInterface.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingScroll : public qz::qzScrollInterface {
public:
  QElapsedTimer mClock;
  std::vector<qint64> mUpdates;

protected:
  void scrollUpdate() override { mUpdates.push_back(mClock.elapsed()); }
};

void spin(qint64 ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::usleep(200);
  }
}

TEST(KalViewerScroll, ABurstOfScrollsGivesOneUpdateAfterTheLast) {
  RecordingScroll widget;
  widget.mClock.start();
  qint64 last = 0;
  for (int i = 0; i < 3; ++i) {
    // The scrolls fall near 0, 5 and 10 ms. An update 10 ms after the first would come about when
    // the last arrives and fail the gap check.
    if (i > 0)
      spin(5);
    last = widget.mClock.elapsed();
    widget.onScroll(i);
  }
  spin(60);
  ASSERT_EQ(widget.mUpdates.size(), 1u);
  EXPECT_GE(widget.mUpdates[0] - last, 10);
}

TEST(KalViewerVersion, ExportAndDescriptionsNumberTheirParts) {
  const std::string first = Get3DAvaviVersion();
  const char* second = Get3DAvaviVersion();
  EXPECT_EQ(first, "1.1.237.0");
  EXPECT_STREQ(second, "1.1.237.0");
  // 237 stands third in the export but last here.
  EXPECT_STREQ(KalViewer::Version::GetDescStringMajorMinorReleaseRevision(true), "1.1.0.237");
  EXPECT_STREQ(KalViewer::Version::GetDescStringMajorMinorReleaseRevisionDate(), "1.1.0.237 2026-6");
}

} // namespace
