// Texts of other users, servers, documents and scripts in the plug-in's
// labels, tool tips and toasts: each widget that shows one, over a started
// plug-in, shows a name that looks like markup as the text it is, and never
// reads a file that markup in it names. Such a name points at a named pipe
// that a watchdog thread keeps open for writing: a reader (Qt loading the
// "image") is found, let go with an empty file and fails the test, which
// would otherwise freeze.

#include "ViewerWithHub.h"

#include <LumerisPlugin/ConflictItemWidget.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/SessionWidget.h>
#include <LumerisPlugin/TabTaskWidget.h>
#include <LumerisTasks/MetaAnnotationItemWidget.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using lumerisplugintest::StartedViewer;
using Clock = std::chrono::steady_clock;

// The named pipe and its watchdog: whoever opens the pipe for reading is
// recorded and let go at once (the watchdog opens and closes its writing
// end, which ends the reader's file); the watch also records whether its
// time bound passed before it was stopped.
class PipeWatch {
public:
  PipeWatch(const QString& folder, std::chrono::seconds bound)
      : mPath(folder.toStdString() + "/image-pipe"), mDeadline(Clock::now() + bound) {
    mMade = ::mkfifo(mPath.c_str(), 0600) == 0;
    if (mMade) mThread = std::thread([this] { run(); });
  }
  ~PipeWatch() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }
  bool made() const { return mMade; }
  QString path() const { return QString::fromStdString(mPath); }
  /// How many times someone opened the pipe for reading.
  int opens() const { return mOpens; }
  bool overran() const { return mOverran; }

private:
  void run() {
    while (!mStop) {
      // Succeeds only while someone holds the pipe open for reading.
      const int fd = ::open(mPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ++mOpens;
        ::close(fd);
      }
      if (Clock::now() > mDeadline) mOverran = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string mPath;
  Clock::time_point mDeadline;
  bool mMade = false;
  std::atomic<bool> mStop{false};
  std::atomic<int> mOpens{0};
  std::atomic<bool> mOverran{false};
  std::thread mThread;
};

// A text as a widget holds it, with the format the widget reads it in.
struct Shown {
  const char* where;
  QString text;
  Qt::TextFormat format;
};

// What the user reads of it.
QString Seen(const Shown& shown) {
  const bool rich = shown.format == Qt::RichText || (shown.format == Qt::AutoText && Qt::mightBeRichText(shown.text));
  if (!rich) return shown.text;
  QTextDocument document;
  document.setHtml(shown.text);
  return document.toPlainText();
}

Shown LabelOf(const QWidget& parent, const char* name) {
  auto* label = parent.findChild<QLabel*>(QString::fromLatin1(name));
  EXPECT_NE(label, nullptr) << name;
  if (!label) return {name, QString(), Qt::PlainText};
  // Laid out and drawn, as the screen does.
  (void)label->grab();
  return {name, label->text(), label->textFormat()};
}

Shown ToolTipOf(QWidget& widget, const char* where) {
  // Shown as the hover would: the tip's label lays the text out.
  QToolTip::showText(widget.mapToGlobal(QPoint(1, 1)), widget.toolTip(), &widget);
  QToolTip::hideText();
  return {where, widget.toolTip(), Qt::AutoText};
}

// A tab whose state the test refreshes.
class RefreshedTab : public kv::client::TabTaskWidget {
public:
  using TabTaskWidget::TabTaskWidget;
  void refresh() { updateTabTaskWidget(); }
};

struct Case {
  const char* widget;
  // Shows the outside text; answers what holds it, and the text the user
  // must read there for an outside text `t` (empty: `t` itself).
  std::function<std::vector<Shown>(StartedViewer&, const QString&)> show;
  QString around = QStringLiteral("%1");
};

TEST(LumerisPluginOutsideText, MarkupIsShownAsTextAndNamesNoFile) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  PipeWatch watch(folder.path(), std::chrono::seconds(60));
  ASSERT_TRUE(watch.made());

  const Case cases[] = {
      {"conflicts dialog: user and computer of a stored version",
       [](StartedViewer&, const QString& text) {
         kv::asset::ContainerInterface::ContainerRevisionInformation information;
         information.mLastSave.mSaveDate = 1700000000;
         information.mLastSave.mSaveUserName = text;
         information.mLastSave.mComputerName = text.toUtf8();
         auto* item = new kv::client::ConflictItemWidget();
         item->setTaskVersion(0, information, false);
         item->resize(1600, 200);
         item->show();
         std::vector<Shown> shown{LabelOf(*item, "mUser"), LabelOf(*item, "mComputer")};
         delete item;
         return shown;
       }},
      {"task tab: name and its tip",
       [](StartedViewer& viewer, const QString& text) {
         kv::asset::Session* tasks = viewer.plugin->editSession()->editAssetSession();
         auto* task = new kv::asset::Container();
         task->setApplicationType(QStringLiteral("AnnotationTask"));
         EXPECT_TRUE(tasks->addContainer(task, -1));
         task->setName(text);
         std::vector<Shown> shown;
         {
           RefreshedTab tab(&viewer.plugin->getApplication(), tasks, task->getContainerId());
           tab.resize(3000, 40);
           tab.show();
           tab.refresh();
           shown.push_back(LabelOf(tab, "taskName"));
           if (auto* button = tab.findChild<QPushButton*>(QStringLiteral("mainButton")))
             shown.push_back(ToolTipOf(*button, "mainButton tip"));
         }
         kv::asset::Container* removed = nullptr;
         EXPECT_TRUE(tasks->removeContainer(task->getContainerId(), &removed, nullptr));
         delete removed;
         return shown;
       }},
      {"toast: the task store's reason",
       [](StartedViewer& viewer, const QString& text) {
         kv::client::DeclarativeManager* manager = viewer.plugin->editKevraneWidget()->getDeclarativeManager();
         const kv::client::OverlayWidget* overlay = manager->getOverlayWidget();
         QObject* toast = overlay && overlay->getToastItem() ? overlay->getToastItem()->rootObject() : nullptr;
         EXPECT_NE(toast, nullptr);
         if (!toast) return std::vector<Shown>{};
         const QString before = toast->property("currentText").toString();
         QMetaObject::invokeMethod(manager->getSessionWidget(), "onCloudGetFailed", Q_ARG(QString, text));
         // The toast item shows it once the one before has gone.
         EXPECT_TRUE(QTest::qWaitFor([&] { return toast->property("currentText").toString() != before; }, 10000));
         QTest::qWait(50);
         return std::vector<Shown>{{"toast", toast->property("currentText").toString(), Qt::AutoText}};
       },
       QStringLiteral("Unable to download task (%1)")},
      {"main window: the project's comment",
       [](StartedViewer& viewer, const QString& text) {
         kv::client::KevraneWidget* window = viewer.plugin->editKevraneWidget();
         window->setProjectComment(text);
         return std::vector<Shown>{LabelOf(*window, "projectName")};
       }},
      {"meta-annotation card: key and value tips of a narrow row",
       [](StartedViewer&, const QString& text) {
         kv::client::MetaAnnotationItemWidget row;
         row.show();
         row.setData(text + text, text + text);
         row.resize(120, 30);
         std::vector<Shown> shown;
         for (const char* name : {"keyLabel", "valueLabel"})
           if (auto* label = row.findChild<QLabel*>(QString::fromLatin1(name)))
             shown.push_back(ToolTipOf(*label, name));
         return shown;
       },
       // The tips hold the key and the value whole: each the text twice.
       QStringLiteral("%1%1")},
  };
  const QString outsides[] = {
      QStringLiteral("<img src=\"%1\">").arg(watch.path()),
      QStringLiteral("<b>bold</b> & <i>co</i>"),
  };
  for (const Case& c : cases) {
    for (const QString& outside : outsides) {
      SCOPED_TRACE(std::string(c.widget) + ": " + outside.toStdString());
      const int opensBefore = watch.opens();
      const std::vector<Shown> shown = c.show(v, outside);
      EXPECT_FALSE(shown.empty());
      const QString expected = c.around.arg(outside);
      for (const Shown& one : shown) {
        const QString seen = Seen(one);
        // A label may cut the text to its width, marking the cut.
        const bool cut = seen.size() > 1 && seen.endsWith(QChar(0x2026)) && expected.startsWith(seen.chopped(1));
        EXPECT_TRUE(seen == expected || cut)
            << one.where << " reads " << seen.toStdString() << ", holding " << one.text.toStdString();
      }
      EXPECT_EQ(watch.opens(), opensBefore) << "the file the markup names was read";
      ASSERT_FALSE(watch.overran()) << "the table ran past its time bound";
    }
  }
}

} // namespace
