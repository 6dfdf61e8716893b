// The task properties dialog: its modes, the size line, and, over a started
// plug-in whose driver answers from the CouchDB and search-server stand-ins
// (delivered by a timer, as the viewer's frame timer does), the cloud name
// check, the tag completion and what saving writes.

#include "CloudViewer.h"

#include <LumerisPlugin/AggregationAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/TaskPropertiesDialog.h>

#include <TaskCore/Container.h>
#include <qzGlView/qzComboBox.h>

#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using lumerisplugintest::CloudViewer;

template <class tWidget = QWidget> tWidget* child(QWidget* dialog, const char* name) {
  auto* widget = dialog->findChild<tWidget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

bool shown(QWidget* dialog, const char* name) { return child(dialog, name)->isVisibleTo(dialog); }
// Shown once its frame is: the name's warning sits in the hidden name frame
// until the properties are opened for editing.
bool raised(QWidget* dialog, const char* name) { return !child(dialog, name)->isHidden(); }

QStringList tagButtons(QWidget* dialog) {
  QStringList tags;
  for (auto* button : child(dialog, "tagsContainer")->findChildren<QPushButton*>("pushButton"))
    if (!button->isHidden()) tags << button->property("tagName").toString();
  return tags;
}

TEST(LumerisPluginTaskProperties, ModesShowTheirTitleButtonAndFrames) {
  const char* frames[] = {"messageFrame", "commentFrame", "securityHintFrame", "nameFrame",
                          "diskSpaceFrame", "descriptionFrame", "tagsFrame", "securityDescriptorFrame"};
  struct Case {
    std::uint32_t mode;
    const char* title;
    const char* save;
    std::vector<bool> visible; // in the order of `frames`
  } cases[] = {
      {0, "Task properties", "SAVE", {false, false, false, true, true, true, true, true}},
      {1, "Share", "SHARE", {true, true, true, false, false, false, false, false}},
      {2, "Synchronize", "SYNCHRONIZE", {true, true, false, false, false, false, false, false}},
      {7, "", "", {false, false, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    kv::client::TaskPropertiesDialog dialog(nullptr);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    dialog.setMode(c.mode);
    EXPECT_EQ(dialog.windowTitle(), c.title);
    EXPECT_EQ(child<QLabel>(&dialog, "widgetTitleLabel")->text(), c.title);
    EXPECT_EQ(child<QPushButton>(&dialog, "saveButton")->text(), c.save);
    for (std::size_t i = 0; i < c.visible.size(); ++i) EXPECT_EQ(shown(&dialog, frames[i]), c.visible[i]) << frames[i];
    for (const char* hidden : {"messageErrorFrame", "errorNameLabel", "mShareButtonWaitWidget"})
      EXPECT_FALSE(shown(&dialog, hidden)) << hidden;
  }
}

TEST(LumerisPluginTaskProperties, TheSizeLineAgainstTheCloudLimit) {
  struct Case {
    std::uint64_t size;
    const char* text;
    int value; // of the bar, whose maximum is 83,886,080
  } cases[] = {
      {0, "0 Bytes used on 80MB", 0},
      {1023, "1023 Bytes used on 80MB", 1023},
      {1536, "1 KB used on 80MB", 1536},
      {5242880, "5 MB used on 80MB", 83886080 / 16},
      {83886081, "80 MB used on 80MB", 83886080},
      {104857600, "100 MB used on 80MB", 83886080},
      {3ull << 30, "3 GB used on 80MB", 83886080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    kv::asset::Container task;
    task.setByteSize(c.size);
    kv::client::TaskPropertiesDialog dialog(nullptr);
    dialog.setMode(0);
    dialog.setContainer(&task);
    EXPECT_EQ(child<QLabel>(&dialog, "diskLabel")->text(), c.text);
    auto* bar = child<QProgressBar>(&dialog, "diskProgress");
    EXPECT_EQ(bar->maximum(), 83886080);
    EXPECT_EQ(bar->value(), c.value);
  }
}

// The dialog over a started plug-in with the user in one team; the cloud
// holds a task "Plan" tagged "pipe" and "red" of another container.
struct PropertiesViewer : CloudViewer {
  explicit PropertiesViewer(const std::string& db) : CloudViewer(db) {
    if (!ok) return;
    plugin->editCommonServices()->setUserTeams({{"team-a", "Alpha"}});
    cloudPlan = task(QStringLiteral("Plan"), {QStringLiteral("pipe"), QStringLiteral("red")});
    indexTasks({cloudPlan.get()});
    search = action<kv::client::CloudSearchAction>("CloudSearchAction");
    aggregation = action<kv::client::AggregationAction>("AggregationAction");
    ok = search && aggregation;
    QObject::connect(&frames, &QTimer::timeout, [this] { driver->onFrameUpdate(); });
    frames.start(5);
  }
  // A local task shown in a new dialog of that mode.
  void open(std::uint32_t mode, kv::asset::Container& local) {
    dialog = std::make_unique<kv::client::TaskPropertiesDialog>(&plugin->getApplication());
    dialog->setMode(mode);
    dialog->setContainer(&local);
  }
  QPushButton* save() const { return child<QPushButton>(dialog.get(), "saveButton"); }
  QLineEdit* name() const { return child<QLineEdit>(dialog.get(), "nameLineEdit"); }
  bool checking() const { return !save()->isEnabled() && !name()->isEnabled(); }
  bool idle() const { return name()->isEnabled() && !shown(dialog.get(), "mShareButtonWaitWidget"); }
  // Marks the task stored in the cloud.
  static void share(kv::asset::Container& local) {
    auto info = local.getRevisionInfo();
    info.mRevision = "1-stored";
    kv::asset::ContainerInterface::tRevisionInformations revisions;
    revisions[local.getContainerId()] = {info, {}};
    EXPECT_TRUE(local.updateAfterCommitOrExport(revisions));
  }

  std::unique_ptr<kv::asset::Container> cloudPlan;
  kv::client::CloudSearchAction* search = nullptr;
  kv::client::AggregationAction* aggregation = nullptr;
  QTimer frames;
  std::unique_ptr<kv::client::TaskPropertiesDialog> dialog;
};

TEST(LumerisPluginTaskProperties, TheCloudNameCheck) {
  PropertiesViewer v("properties_name");
  ASSERT_TRUE(v.ok);
  QSignalSpy searches(v.search, &kv::client::CloudSearchAction::searchDone);

  // Never shared, properties: no check, no rights frame.
  auto local = v.task(QStringLiteral("Plan"), {});
  v.open(0, *local);
  EXPECT_TRUE(v.save()->isEnabled());
  EXPECT_TRUE(v.idle());
  EXPECT_FALSE(shown(v.dialog.get(), "securityDescriptorFrame"));

  // Sharing checks at once; the name found in the cloud only warns.
  v.open(1, *local);
  EXPECT_EQ(child<QLabel>(v.dialog.get(), "messageLabel")->text(), "Share your task \"Plan\" in the cloud ?");
  EXPECT_EQ(child<QLabel>(v.dialog.get(), "messageLabel")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(v.checking());
  ASSERT_TRUE(v.until([&v] { return v.idle(); }));
  EXPECT_TRUE(v.save()->isEnabled());
  EXPECT_TRUE(raised(v.dialog.get(), "errorNameLabel"));
  EXPECT_TRUE(shown(v.dialog.get(), "messageErrorFrame"));
  EXPECT_EQ(searches.size(), 1);
  // Opening the properties for editing keeps the warning by the name only.
  child<QPushButton>(v.dialog.get(), "editPropertiesButton")->click();
  EXPECT_TRUE(shown(v.dialog.get(), "errorNameLabel"));
  EXPECT_FALSE(shown(v.dialog.get(), "messageErrorFrame"));
  EXPECT_TRUE(shown(v.dialog.get(), "securityDescriptorFrame"));

  // The same name again starts nothing.
  emit v.name()->editingFinished();
  EXPECT_FALSE(v.checking());
  EXPECT_TRUE(v.save()->isEnabled());

  // A name nobody has: no warning.
  v.name()->setText(QStringLiteral("Plan <b>B</b>"));
  emit v.name()->editingFinished();
  EXPECT_EQ(child<QLabel>(v.dialog.get(), "messageLabel")->text(),
            "Share your task \"Plan <b>B</b>\" in the cloud ?");
  ASSERT_TRUE(v.until([&v] { return v.idle(); }));
  EXPECT_EQ(searches.size(), 2);
  EXPECT_FALSE(raised(v.dialog.get(), "errorNameLabel"));
  EXPECT_FALSE(shown(v.dialog.get(), "messageErrorFrame"));
}

TEST(LumerisPluginTaskProperties, AFailedCheckKeepsSavingOffUntilAChangedNameIsChecked) {
  PropertiesViewer v("properties_failure");
  ASSERT_TRUE(v.ok);
  // Without its index the search server answers every search with an error.
  qz::http::HttpConnection connection;
  qz::http::HttpHelpers::HttpDelete(connection, qztest::Es().toUrl(v.index, {}));
  QSignalSpy failed(v.search, &kv::client::CloudSearchAction::searchFailed);

  auto local = v.task(QStringLiteral("Plan"), {});
  v.open(2, *local);
  EXPECT_EQ(child<QLabel>(v.dialog.get(), "messageLabel")->text(),
            "Synchronize your task \"Plan\" in the cloud ?");
  ASSERT_TRUE(v.until([&v, &failed] { return !failed.isEmpty() && v.idle(); }));
  EXPECT_FALSE(v.save()->isEnabled());
  emit v.name()->editingFinished();
  EXPECT_FALSE(v.save()->isEnabled()) << "the same name is not checked again";

  ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, qztest::Es().toUrl(v.index, {}), "{}", 200));
  v.name()->setText(QStringLiteral("Plan 2"));
  emit v.name()->editingFinished();
  ASSERT_TRUE(v.until([&v] { return v.save()->isEnabled(); }));
  EXPECT_EQ(failed.size(), 1);
}

TEST(LumerisPluginTaskProperties, TagsAreEnteredAndCompletedFromTheCloud) {
  PropertiesViewer v("properties_tags");
  ASSERT_TRUE(v.ok);
  ASSERT_TRUE(v.aggregation->needsRefresh());
  // The answers wait until the list was already asked for once more.
  v.frames.stop();
  auto local = v.task(QStringLiteral("Pump"), {QStringLiteral("pipe")});
  v.open(0, *local);
  auto* edit = child<QLineEdit>(v.dialog.get(), "newTagEdit");
  auto* completion = qobject_cast<QStringListModel*>(edit->completer()->model());
  ASSERT_NE(completion, nullptr);
  EXPECT_EQ(tagButtons(v.dialog.get()), QStringList{"pipe"});
  const auto removeTag = [&v](const QString& tag) {
    for (auto* button : child(v.dialog.get(), "tagsContainer")->findChildren<QPushButton*>("pushButton"))
      if (button->property("tagName") == tag && !button->isHidden())
        button->findChild<QPushButton*>("removeButton")->click();
  };
  removeTag(QStringLiteral("pipe"));
  EXPECT_EQ(tagButtons(v.dialog.get()), QStringList());
  EXPECT_EQ(completion->stringList(), QStringList()) << "nothing aggregated yet";

  // The outdated aggregation was asked for the tags only; its answer
  // refills the list.
  v.frames.start(5);
  ASSERT_TRUE(v.until([&] { return completion->stringList() == QStringList({"pipe", "red"}); }))
      << completion->stringList().join(",").toStdString();
  EXPECT_FALSE(v.aggregation->needsRefresh());
  EXPECT_TRUE(v.aggregation->getTerms(kv::asset::AssetDriver::AT_Creator).empty());

  v.dialog->show();
  QApplication::setActiveWindow(v.dialog.get());
  auto* add = child<QPushButton>(v.dialog.get(), "addTagButton");
  add->click();
  ASSERT_TRUE(edit->isVisible());
  ASSERT_TRUE(v.until([edit] { return edit->hasFocus(); }));

  // Typed, then the add button pressed and released: added, the edit stays,
  // and the task's tag is no longer offered.
  edit->setText(QStringLiteral("red"));
  QTest::mousePress(add, Qt::LeftButton);
  QCoreApplication::processEvents();
  QTest::mouseRelease(add, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(tagButtons(v.dialog.get()), QStringList{"red"});
  EXPECT_TRUE(edit->isVisible());
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(completion->stringList(), QStringList{"pipe"});

  // Typed, then the focus elsewhere: added, the edit hidden.
  ASSERT_TRUE(v.until([edit] { return edit->hasFocus(); }));
  edit->setText(QStringLiteral("flange <i>DN50</i>"));
  child(v.dialog.get(), "descriptionTextEdit")->setFocus();
  ASSERT_TRUE(v.until([edit] { return !edit->isVisible(); }));
  EXPECT_EQ(tagButtons(v.dialog.get()), QStringList({"red", "flange <i>DN50</i>"}));
  auto* label = child(v.dialog.get(), "tagsContainer")->findChildren<QLabel*>("label").last();
  EXPECT_EQ(label->textFormat(), Qt::PlainText);

  // An empty edit adds nothing.
  add->click();
  ASSERT_TRUE(v.until([edit] { return edit->hasFocus(); }));
  child(v.dialog.get(), "descriptionTextEdit")->setFocus();
  ASSERT_TRUE(v.until([edit] { return !edit->isVisible(); }));
  EXPECT_EQ(tagButtons(v.dialog.get()).size(), 2);

  // A removed button's tag is offered again; entered tags are kept for the
  // next completions.
  removeTag(QStringLiteral("red"));
  EXPECT_EQ(completion->stringList(), QStringList({"pipe", "red"}));
  EXPECT_TRUE(v.aggregation->getTagCompleterList().contains("flange <i>DN50</i>"));
  v.dialog->hide();
}

TEST(LumerisPluginTaskProperties, SavingWritesTheFieldsAndClosingNothing) {
  PropertiesViewer v("properties_save");
  ASSERT_TRUE(v.ok);
  auto local = v.task(QStringLiteral("Pump"), {QStringLiteral("pipe")});
  local->setDescription(QStringLiteral("old"));
  PropertiesViewer::share(*local);

  struct Case {
    const char* button;
    bool written;
  } cases[] = {{"closeButton", false}, {"cancelButton", false}, {"saveButton", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    v.open(0, *local);
    EXPECT_TRUE(shown(v.dialog.get(), "securityDescriptorFrame")) << "shared";
    ASSERT_TRUE(v.until([&v] { return v.save()->isEnabled(); }));
    v.name()->setText(QStringLiteral("Pump 2"));
    child<QPlainTextEdit>(v.dialog.get(), "descriptionTextEdit")->setPlainText(QStringLiteral("new"));
    v.dialog->addTag(QStringLiteral("valve"));
    auto* team = child(v.dialog.get(), "securityEditor")->findChild<qz::qzComboBox*>("comboBox");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->count(), 3) << "Can edit is offered";
    team->setCurrentIndex(1);
    QTimer::singleShot(0, [&v, &c] { child<QPushButton>(v.dialog.get(), c.button)->click(); });
    EXPECT_EQ(v.dialog->exec(), c.written ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(local->getName(), c.written ? "Pump 2" : "Pump");
    EXPECT_EQ(local->getDescription(), c.written ? "new" : "old");
    EXPECT_EQ(local->getTags(), c.written ? QStringList({"pipe", "valve"}) : QStringList{"pipe"});
    EXPECT_EQ(local->getSecurityDescriptor().getTeamAccessRights("team-a"), c.written ? 1 : 0);
    EXPECT_EQ(local->getSecurityDescriptor().getUserAccessRights(v.user), 2) << "the writer stays";
  }

  // A task never shared, in properties mode: its rights are not replaced.
  auto unshared = v.task(QStringLiteral("Draft"), {});
  unshared->editSecurityDescriptor().setTeamAccessRights("team-b", 1);
  const kv::asset::Container::SecurityDescriptor before = unshared->getSecurityDescriptor();
  v.open(0, *unshared);
  QTimer::singleShot(0, [&v] { v.save()->click(); });
  EXPECT_EQ(v.dialog->exec(), QDialog::Accepted);
  EXPECT_TRUE(unshared->getSecurityDescriptor() == before);
}

} // namespace
