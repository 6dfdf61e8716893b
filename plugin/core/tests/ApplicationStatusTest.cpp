/*
 * Drives the status widget through its counters, the servers' state and the log, then reads back
 * its tool tip, icon, menu entries and visibility. Log lines reach the widget through the log's
 * custom handler, which it takes over while it lives, passing lines on to the handler it found.
 * Counts from log lines change once the GUI thread processes events, so the tests do that before
 * reading them. The log outlasts a test, so a handler on a local object has to be gone before that
 * object is.
 */
#include <LumerisPlugin/ApplicationStatusWidget.h>

#include <qzSystem/qzLog.h>

#include <QzLogCapture.h>

#include <QCoreApplication>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kv::client::ApplicationStatusWidget;

// A custom handler of the test that keeps "message|level|qualifier".
struct Recorder {
  // `self` is the Recorder that handler() put beside the function. The level is kept as its
  // number, so a WARNING with the qualifier Q ends in "|2|Q".
  static void Handle(const std::string& message, qz::qzLogType type, const std::string& qualifier,
                     void* self) {
    static_cast<Recorder*>(self)->lines.push_back(message + "|" + std::to_string(type) + "|" + qualifier);
  }
  qz::qzLog::CustomHandler handler() { return {&Recorder::Handle, this}; }
  std::vector<std::string> lines;
};

TEST(LumerisPluginApplicationStatus, IconAndToolTipFollowCountsAndServers) {
  // Declared before the widget so that it is destroyed after it; a parent that went first would
  // delete a child living on the stack.
  QWidget parent;
  ApplicationStatusWidget status(nullptr, &parent);
  EXPECT_TRUE(status.isHidden()) << "nothing to tell";
  // Warnings and errors are added to what earlier rows left, while `servers` replaces the state.
  // The last row adds nothing, yet shows 2 errors: one from the third row and one from the sixth,
  // which the lost server had hidden.
  const struct {
    const char* step;
    int warnings;
    int errors;
    int servers;
    const char* toolTip;
  } steps[] = {
      {"one warning", 1, 0, 0, "Log contains 1 new warning."},
      {"two warnings", 1, 0, 0, "Log contains 2 new warnings."},
      {"an error wins", 0, 1, 0, "Log contains 1 new error."},
      {"more warnings do not", 3, 0, 0, "Log contains 1 new error."},
      {"directory lost", 0, 0, 1, "Connection with the directory was lost ! Save your work !"},
      {"server lost hides the counts", 1, 1, 2,
       "Connection with 3D Trivo Lumeris server was irremediably lost! Save your work!"},
      {"back to normal", 0, 0, 0, "Log contains 2 new errors."},
  };
  for (const auto& step : steps) {
    for (int i = 0; i < step.warnings; ++i) status.incrementWarningCount();
    for (int i = 0; i < step.errors; ++i) status.incrementErrorCount();
    status.setServersStatus(step.servers);
    EXPECT_EQ(status.toolTip().toStdString(), step.toolTip) << step.step;
    EXPECT_FALSE(status.isHidden()) << step.step;
    EXPECT_FALSE(status.icon().isNull()) << step.step;
  }
  // 1 + 1 + 3 + 1: warnings are counted even while an error or a lost server decides the tool tip.
  EXPECT_EQ(status.getWarningCount(), 6);
  EXPECT_EQ(status.menuEntries(),
            (QStringList{QStringLiteral("Open log file"), QStringLiteral("Clear log")}));
  status.clearCounts();
  EXPECT_TRUE(status.isHidden());
  EXPECT_TRUE(status.toolTip().isEmpty());
  EXPECT_EQ(status.menuEntries(), QStringList{QStringLiteral("Open log file")});

  ApplicationStatusWidget orphan(nullptr, nullptr);
  orphan.incrementErrorCount();
  EXPECT_TRUE(orphan.isHidden()) << "without a parent it stays hidden";
}

TEST(LumerisPluginApplicationStatus, LogLinesOfAnyThreadAreCountedOnTheGuiThread) {
  QWidget parent;
  ApplicationStatusWidget status(nullptr, &parent);
  qz::qzLog& log = qz::qzLog::edit();
  log.Write("before", qz::INFO, "");
  std::thread worker([&log] {
    log.Write("from a worker", qz::WARNING, "");
    log.Write("detail", qz::DEBUG, "");
    log.Write("note", qz::INFO, "");
  });
  worker.join();
  // The worker has been joined, so its lines are all written; a count of 0 can only mean that they
  // still wait for the event loop.
  EXPECT_EQ(status.getWarningCount(), 0) << "posted, not counted on the writing thread";
  QCoreApplication::processEvents();
  // Of the four lines so far only the WARNING counts; INFO and DEBUG leave the counter alone.
  EXPECT_EQ(status.getWarningCount(), 1);
  log.Write("failed", qz::CRITICAL, "");
  QCoreApplication::processEvents();
  EXPECT_EQ(status.getErrorCount(), 1);
  EXPECT_TRUE(ApplicationStatusWidget::logFileUrl().isLocalFile() ||
              ApplicationStatusWidget::logFileUrl().isEmpty());
}

TEST(LumerisPluginApplicationStatus, ManyWritersAndADestructionWhileTheyWrite) {
  qz::qzLog& log = qz::qzLog::edit();
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  // Without `stop` a thread writes exactly kLines lines; with it, at least kLines and then on
  // until the flag is set. The threads keep the bare pointer, so the flag has to outlive them.
  const auto writeFrom = [&log](std::vector<std::thread>& writers, std::atomic<bool>* stop) {
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([&log, stop] {
        for (int i = 0; i < kLines || (stop && !stop->load()); ++i)
          log.Write("busy", qz::WARNING, "");
      });
  };
  {
    QWidget parent;
    ApplicationStatusWidget status(nullptr, &parent);
    std::vector<std::thread> writers;
    writeFrom(writers, nullptr);
    for (std::thread& writer : writers) writer.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(status.getWarningCount(), kThreads * kLines) << "each line counted once";
  }
  // The widget goes while lines still come: no call reaches it afterwards.
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  {
    QWidget parent;
    ApplicationStatusWidget status(nullptr, &parent);
    writeFrom(writers, &stop);
    while (status.getWarningCount() == 0) QCoreApplication::processEvents();
  }
  // Runs what is still queued while the writers are busy, so a count posted to the destroyed
  // widget would show up here.
  QCoreApplication::processEvents();
  stop = true;
  for (std::thread& writer : writers) writer.join();
  QCoreApplication::processEvents();
}

TEST(LumerisPluginApplicationStatus, PassesLinesOnAndGivesBackOnlyItsOwnHandler) {
  qz::qzLog& log = qz::qzLog::edit();
  Recorder first;
  Recorder later;
  qz::qzLog::CustomHandler start;
  // `start` receives the handler that was installed before the test, for the last exchange to put
  // back.
  log.exchangeCustomHandler(first.handler(), start);
  QWidget parent;
  {
    ApplicationStatusWidget status(nullptr, &parent);
    log.Write("seen by both", qz::WARNING, "Q");
    QCoreApplication::processEvents();
    EXPECT_EQ(status.getWarningCount(), 1);
  }
  log.Write("after the widget", qz::INFO, "");
  EXPECT_EQ(first.lines, (std::vector<std::string>{"seen by both|2|Q", "after the widget|1|"}));

  // A handler installed while the widget lives stays when the widget goes.
  auto* status = new ApplicationStatusWidget(nullptr, &parent);
  qz::qzLog::CustomHandler beforeLater;
  log.exchangeCustomHandler(later.handler(), beforeLater);
  // The current handler is now `later`, not the widget's own, so the destructor must not put
  // `first` back over it.
  delete status;
  log.Write("later only", qz::INFO, "");
  EXPECT_EQ(later.lines, std::vector<std::string>{"later only|1|"});
  EXPECT_EQ(first.lines.size(), 2u);
  qz::qzLog::CustomHandler beforeStart;
  // Both recorders end with this test, so neither may stay installed.
  log.exchangeCustomHandler(start, beforeStart);
}

// A capture started before the widget may end first (a test returning
// early): the widget must not pass lines on to it afterwards, and nothing
// ended stays installed.
TEST(LumerisPluginApplicationStatus, ACaptureEndingBeforeTheWidgetIsNoLongerCalled) {
  qz::qzLog& log = qz::qzLog::edit();
  QWidget parent;
  for (bool captureFirst : {true, false}) {
    SCOPED_TRACE(captureFirst ? "capture first" : "widget first");
    std::unique_ptr<qztest::LogCapture> capture;
    std::unique_ptr<ApplicationStatusWidget> status;
    if (captureFirst) capture = std::make_unique<qztest::LogCapture>();
    status = std::make_unique<ApplicationStatusWidget>(nullptr, &parent);
    if (!captureFirst) capture = std::make_unique<qztest::LogCapture>();
    log.Write("both", qz::WARNING, "");
    EXPECT_TRUE(capture->has(qz::WARNING, "", "both"));
    if (captureFirst) {
      capture.reset();
      log.Write("widget only", qz::WARNING, "");
      QCoreApplication::processEvents();
      // "both" and "widget only": losing the handler beneath it does not stop the widget's own
      // counting.
      EXPECT_EQ(status->getWarningCount(), 2);
      status.reset();
    } else {
      status.reset();
      log.Write("capture only", qz::WARNING, "");
      EXPECT_TRUE(capture->has(qz::WARNING, "", "capture only"));
      capture.reset();
    }
    log.Write("after both", qz::WARNING, ""); // the sanitizer sees a call to either
    QCoreApplication::processEvents();
  }
}

} // namespace
