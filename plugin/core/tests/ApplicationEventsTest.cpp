// What the started plug-in does with the directory's messages and with a
// computer that wakes up: boxes over the main widget, one at a time, and a
// forced quit when the local servers stopped during the sleep.

#include "ViewerWithHub.h"

#include <LumerisPlugin/KevraneWidget.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <qzGlView/qzMessageBox.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using lumerisplugintest::StartedViewer;

// The texts of the visible box over the main widget, empty when none.
QStringList shownBox(const kv::KevranePlugin& plugin) {
  for (qz::qzMessageBox* box : plugin.getKevraneWidget()->findChildren<qz::qzMessageBox*>()) {
    if (!box->isVisible()) continue;
    QStringList texts;
    for (const QLabel* label : box->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    return texts;
  }
  return {};
}

// Runs the event loop until the condition holds, at most 5 s.
bool until(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// A second message while the first is shown closes it and comes next, once
// the first box's event loop has ended.
TEST(LumerisPluginApplicationEvents, DirectoryMessagesAreShownOneAfterTheOther) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  std::vector<QStringList> seen;
  bool second = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QStringList texts = shownBox(*v.plugin);
    if (texts.isEmpty() || (!seen.empty() && seen.back() == texts)) return;
    seen.push_back(texts);
    if (!second) {
      second = true;
      emit v.plugin->showNextDirectoryHeartBeatMessage(QStringLiteral("Maintenance at noon"));
      return;
    }
    for (qz::qzMessageBox* box : v.plugin->getKevraneWidget()->findChildren<qz::qzMessageBox*>())
      if (box->isVisible()) box->accept();
  });
  watch.start();
  emit v.plugin->showNextDirectoryHeartBeatMessage(QStringLiteral("Server restarts tonight"));
  ASSERT_TRUE(until([&] { return seen.size() == 2 && shownBox(*v.plugin).isEmpty(); }));
  watch.stop();
  EXPECT_TRUE(seen[0].contains("Directory"));
  EXPECT_TRUE(seen[0].contains("Server restarts tonight"));
  EXPECT_TRUE(seen[1].contains("Maintenance at noon"));
}

// A stand-alone build is served by the local servers, which stop while the
// computer sleeps: the user is told, then the viewer quits without the
// choice to cancel.
TEST(LumerisPluginApplicationEvents, AWakeUpEndsAStandAloneViewer) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  ASSERT_FALSE(v.plugin->isConnected());
  kal::kalAction* quit = v.plugin->getApplication().getActionManager()->getActionByName("Quit");
  ASSERT_NE(quit, nullptr);
  QSignalSpy ended(quit, &QAction::triggered);
  QStringList told;
  QTimer::singleShot(0, [&] {
    told = shownBox(*v.plugin);
    for (qz::qzMessageBox* box : v.plugin->getKevraneWidget()->findChildren<qz::qzMessageBox*>())
      if (box->isVisible()) box->accept();
  });
  v.plugin->onComputerResumeFromSleep();
  EXPECT_TRUE(told.contains("Local VAZ Manager")) << told.join('|').toStdString();
  EXPECT_TRUE(told.contains("The local VAZ Manager has stopped during the computer sleep."));
  EXPECT_EQ(ended.count(), 1);
  EXPECT_TRUE(v.plugin->isBeingClosed());
}

} // namespace
