#include "ViewerWithHub.h"

#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/InactivityController.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Waits for what the idle timers bring: on a machine loaded with parallel
// test runs a timer of one or two seconds can fire many seconds late.
constexpr int kWaitMs = 30000;

using kv::client::InactivityController;

void moveMouseOver(QWidget& target) {
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &move);
}

void turnWheelOver(QWidget& target) {
  QWheelEvent wheel(QPointF(3, 3), QPointF(3, 3), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&target, &wheel);
}

TEST(LumerisPluginInactivity, WarningDelayAndTexts) {
  struct Row {
    std::uint64_t limit;
    std::int32_t warning;
  };
  // 0.666 of the limit, rounded up to whole seconds.
  for (const Row& row :
       {Row{900000, 600000}, Row{1000, 1000}, Row{1, 1000}, Row{3001, 2000}, Row{90000, 60000}}) {
    InactivityController controller;
    controller.setInactivityTimeout(row.limit);
    EXPECT_EQ(controller.getInactivityTimeout(), row.limit);
    EXPECT_EQ(controller.getWarningTimeout(), row.warning) << row.limit;
  }
  InactivityController controller;
  controller.setInactivityTimeout(900000);
  EXPECT_EQ(controller.warningText().toStdString(),
            "You don't have interacted with application during the last 10m. For security reason, "
            "you will be "
            "disconnected from the server in 5m if you don't interact with the software.");
  EXPECT_EQ(controller.disconnectionText().toStdString(),
            "You don't have interacted with the application during 15m, your connection with the "
            "3D Trivo "
            "Lumeris server has been closed. The software will closed immediately.");

  // Past what a Qt timer holds the periods stay at its largest value; the
  // limit itself is kept for the texts.
  const std::uint64_t fortyDays = 40ull * 24 * 3600 * 1000;
  controller.setInactivityTimeout(fortyDays);
  EXPECT_EQ(controller.getInactivityTimeout(), fortyDays);
  EXPECT_GT(controller.getWarningTimeout(), 1400000000);
  EXPECT_LT(controller.getWarningTimeout(), std::numeric_limits<int>::max());
  EXPECT_TRUE(controller.disconnectionText().contains(QStringLiteral("during 40d,")));
}

TEST(LumerisPluginInactivity, OnlyMouseButtonsMovesAndKeysCountAndZeroNeverWatches) {
  QWidget target;
  InactivityController controller;
  QSignalSpy warning(&controller, &InactivityController::warningReached);
  QSignalSpy limit(&controller, &InactivityController::limitReached);

  // No limit: input starts nothing, and nothing fires.
  moveMouseOver(target);
  EXPECT_FALSE(controller.isWatching());
  controller.setInactivityTimeout(1000);
  EXPECT_FALSE(controller.isWatching()) << "the periods start with the first input";
  turnWheelOver(target);
  EXPECT_FALSE(controller.isWatching()) << "a wheel is no activity";
  moveMouseOver(target);
  EXPECT_TRUE(controller.isWatching());
  controller.setInactivityTimeout(1000); // the same limit again: the periods run on
  EXPECT_TRUE(controller.isWatching());
  ASSERT_TRUE(limit.wait(kWaitMs));
  EXPECT_EQ(warning.count(), 1);
  EXPECT_TRUE(controller.isWarningShown());
  EXPECT_FALSE(controller.isWatching());

  controller.setInactivityTimeout(0);
  moveMouseOver(target);
  EXPECT_FALSE(controller.isWatching());
  EXPECT_FALSE(limit.wait(1500));
  EXPECT_EQ(warning.count(), 1);
}

// Answers the next modal box with the button of that text and keeps its
// title and text.
struct BoxAnswer {
  QString button;
  QString title;
  QString text;
  void arm() {
    QTimer::singleShot(50, [this] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!box) return arm();
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("titleLabel")))
        title = label->text();
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageLabel")))
        text = label->text();
      for (QPushButton* candidate : box->findChildren<QPushButton*>())
        if (candidate->isVisibleTo(box) && candidate->text() == button) return candidate->click();
      box->reject();
    });
  }
};

TEST(LumerisPluginInactivity, WarnsClearsAndQuitsThePlugin) {
  lumerisplugintest::StartedViewer started;
  ASSERT_TRUE(started.ok);
  kv::KevranePlugin* plugin = started.plugin;
  kv::client::KevraneWidget* window = plugin->editKevraneWidget();
  window->setInactivityTimeout(3000); // the warning after 2 s
  // A failed step must not leave the limit's box to open, unanswered, while
  // the viewer shuts down.
  struct StopWatching {
    kv::client::KevraneWidget* window;
    ~StopWatching() { window->setInactivityTimeout(0); }
  } stopWatching{window};
  InactivityController* controller = window->getInactivityController();
  ASSERT_NE(controller, nullptr);
  const kv::client::GuiServices* services = plugin->getGuiServices();
  ASSERT_NE(services, nullptr);
  QAction* quit =
      plugin->getApplication().getActionManager()->getActionByName(QStringLiteral("Quit"));
  ASSERT_NE(quit, nullptr);
  QSignalSpy quitted(quit, &QAction::triggered);
  // Closing the window would end the test program's event loop for good.
  QObject::disconnect(quit, &QAction::triggered, window, nullptr);

  QSignalSpy warning(controller, &InactivityController::warningReached);
  moveMouseOver(*window);
  ASSERT_TRUE(warning.wait(kWaitMs));
  EXPECT_EQ(services->getShownMessage().mText, controller->warningText());
  EXPECT_EQ(services->getShownMessage().mDuration, -1);
  EXPECT_EQ(services->getShownMessage().mPriority, 10);
  // Input after the warning takes it away and starts over.
  moveMouseOver(*window);
  EXPECT_TRUE(services->getShownMessage().mText.isEmpty());
  EXPECT_TRUE(controller->isWatching());

  ASSERT_FALSE(plugin->hasUnsavedModifications());
  BoxAnswer box{QStringLiteral("OK"), {}, {}};
  box.arm();
  QSignalSpy limit(controller, &InactivityController::limitReached);
  ASSERT_TRUE(limit.wait(kWaitMs));
  ASSERT_TRUE(quitted.count() == 1 || quitted.wait(kWaitMs));
  EXPECT_EQ(box.title, QStringLiteral("Inactivity detected"));
  EXPECT_EQ(box.text, controller->disconnectionText());
}

// A started viewer with unsaved work, a one-second idle limit and the Quit
// action watched but cut from the window: closing the window would end the
// test program's event loop for good.
struct IdleWithUnsavedWork : lumerisplugintest::StartedViewer {
  IdleWithUnsavedWork() {
    if (!ok) return;
    task = addTask();
    window = plugin->editKevraneWidget();
    quit = plugin->getApplication().getActionManager()->getActionByName(QStringLiteral("Quit"));
    ok = task && window && quit;
    if (!ok) return;
    task->setName(QStringLiteral("changed"));
    window->setInactivityTimeout(1000);
    controller = window->getInactivityController();
    QObject::disconnect(quit, &QAction::triggered, window, nullptr);
  }
  // As for every test here: no limit left running while the viewer shuts down.
  ~IdleWithUnsavedWork() {
    if (window) window->setInactivityTimeout(0);
  }
  kv::asset::Container* task = nullptr;
  kv::client::KevraneWidget* window = nullptr;
  QAction* quit = nullptr;
  InactivityController* controller = nullptr;
};

TEST(LumerisPluginInactivity, UnsavedWorkIsOfferedForSavingFirst) {
  IdleWithUnsavedWork v;
  ASSERT_TRUE(v.ok);
  ASSERT_TRUE(v.plugin->hasUnsavedModifications());
  QSignalSpy quitted(v.quit, &QAction::triggered);
  BoxAnswer box{QStringLiteral("NO"), {}, {}};
  box.arm();
  QSignalSpy limit(v.controller, &InactivityController::limitReached);
  moveMouseOver(*v.window);
  ASSERT_TRUE(limit.wait(kWaitMs));
  ASSERT_TRUE(quitted.count() == 1 || quitted.wait(kWaitMs));
  EXPECT_TRUE(box.text.endsWith(QStringLiteral("Would you save your current session ?")))
      << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(QStringLiteral("during 1s"))) << box.text.toStdString();
}

// Answers every modal window for a while: the button of that text when it
// has one, otherwise it is rejected (a file dialog is cancelled).
struct ModalAnswers {
  explicit ModalAnswers(const QString& button) {
    QObject::connect(&timer, &QTimer::timeout, [button] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!modal) return;
      for (QPushButton* candidate : modal->findChildren<QPushButton*>())
        if (candidate->isVisibleTo(modal) && candidate->text() == button) return candidate->click();
      modal->reject();
    });
    timer.start(50);
  }
  QTimer timer;
};

TEST(LumerisPluginInactivity, YesSavesFirstAndQuitsOnceTheFileIsWritten) {
  IdleWithUnsavedWork v;
  ASSERT_TRUE(v.ok);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("idle.oo"));
  v.plugin->editSession()->setSessionFile(path);
  QList<bool> writtenAtQuit;
  QObject::connect(v.quit, &QAction::triggered, [&] { writtenAtQuit << QFile::exists(path); });
  QSignalSpy quitted(v.quit, &QAction::triggered);
  QSignalSpy limit(v.controller, &InactivityController::limitReached);
  ModalAnswers answers(QStringLiteral("YES"));

  moveMouseOver(*v.window);
  ASSERT_TRUE(limit.wait(kWaitMs));
  EXPECT_EQ(quitted.count(), 0) << "not while the session is being written";
  // The export's completion comes with the engine's next task round.
  v.plugin->editAssetDriver()->waitEndOfTask();
  ASSERT_TRUE(quitted.count() == 1 || quitted.wait(kWaitMs));
  EXPECT_EQ(writtenAtQuit, QList<bool>{true}) << "Quit follows the save, once";
  EXPECT_FALSE(v.plugin->hasUnsavedModifications());

  // Yes without a session file and the file choice cancelled: no save to
  // wait for, Quit comes at once.
  v.task->setName(QStringLiteral("changed again"));
  v.plugin->editSession()->setSessionFile(QString());
  moveMouseOver(*v.window);
  ASSERT_TRUE(limit.wait(kWaitMs));
  ASSERT_TRUE(quitted.count() == 2 || quitted.wait(kWaitMs));
  EXPECT_TRUE(v.plugin->hasUnsavedModifications());
}

} // namespace
