// The synchronisation conflicts dialog: what it lists for the cloud
// versions and the local task, and the choice its buttons leave.

#include "ConflictAnswers.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConflictItemWidget.h>
#include <LumerisPlugin/ConflictWidget.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/ServicesInterface.h>
#include <qzGlView/qzQtUtils.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kv::asset::PrivateContainer;
using kv::client::ConflictItemWidget;
using kv::client::ConflictWidget;
using lumerisplugintest::clickConflictItem;
using lumerisplugintest::visibleItems;

// The signed-in user; versions written by this id count as writable.
const char* const kUser = "user-7";
// Shared by the stored versions and the open build, so that access rights and project agree.
const char* const kProject = "project-7";

// A stored version last saved at `date` by Ann on bench-7, which the user
// or team `writer` may write in the project.
PrivateContainer version(std::uint64_t date, const QByteArray& writer, bool team = false) {
  // The task is built up in full before it is turned into a record: save information first, then
  // the writer's rights and the project.
  kv::asset::Container task;
  kv::asset::ContainerInterface::ContainerRevisionInformation information = task.getRevisionInfo();
  information.mRevision = "1-abc";
  information.mLastSave.mSaveDate = date;
  information.mLastSave.mSaveUserName = QStringLiteral("Ann");
  information.mLastSave.mComputerName = "bench-7";
  // The revision information is handed over under the task's own id, as after a real commit, which
  // is how the user, computer and date shown by the dialog get into the task.
  task.updateAfterCommitOrExport({{task.getContainerId(), {information, {}}}});
  if (team)
    task.editSecurityDescriptor().setTeamAccessRights(writer, 3);
  else
    task.editSecurityDescriptor().setUserAccessRights(writer, 3);
  task.editSecurityDescriptor().setProjectId(kProject);
  PrivateContainer record;
  task.toPrivateContainer(record);
  return record;
}

// Looks for a label first and then for a button. If neither exists the answer names the missing
// widget, so the comparison fails readably instead of following a null pointer.
QString text(const QWidget* item, const char* name) {
  if (const auto* label = item->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
  if (const auto* button = item->findChild<QPushButton*>(QString::fromLatin1(name))) return button->text();
  return QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The dialog over real common services with a signed-in user in a team and
// an open build of the project.
struct Dialog {
  Dialog() : common(nullptr) {
    // Gives the user both ways to a write right: by id, and through membership of team-1.
    common.setUserId(kUser);
    common.setUserTeams({{QStringLiteral("team-1"), QStringLiteral("Team one")}});
    of::ofBuildProperties build;
    build.initFromJson(std::string("{\"projectid\":\"") + kProject + "\"}");
    common.setBuildProperties(build);
    // Members are constructed before this body runs, so the dialog already exists when the
    // services receive their common part. It is filled in before a test calls setConflicts.
    services.mCommonServices = &common;
  }
  ConflictItemWidget* localItem() const {
    return dialog.findChild<QWidget*>(QStringLiteral("mLocalWidget"))->findChild<ConflictItemWidget*>();
  }
  kv::client::CommonServices common;
  kv::client::ServicesInterface services;
  // Declared last because it is given the address of services, and so it is also destroyed first.
  ConflictWidget dialog{&services};
};

TEST(LumerisPluginConflictDialog, ListsTheCloudVersionsAndOffersTheUploadOnlyWhenAllAreWritable) {
  const std::uint64_t saved = 1700000000;
  struct Case {
    const char* name;
    std::vector<PrivateContainer> versions;
    bool deleted;
    std::vector<QString> buttons; // of the visible cloud items, in order
    QString missingText;          // of the only cloud item, when none exists
    bool uploadEnabled;
  };
  const QString download = QStringLiteral("DOWNLOAD TO THIS MACHINE");
  // Seven versions exceed the five items the dialog starts with. A single version the user may not
  // write disables the upload while both downloads stay offered. With no version at all, one item
  // carries a message and the upload stays possible.
  const Case cases[] = {
      {"seven, two made on demand",
       std::vector<PrivateContainer>(7, version(saved, kUser)), false, std::vector<QString>(7, download), {}, true},
      {"one the user may not write",
       {version(saved, kUser), version(saved, "someone-else")}, false, {download, download}, {}, false},
      {"written through a team", {version(saved, "team-1", true)}, false, {download}, {}, true},
      {"deleted on the server", {}, true, {}, QStringLiteral("This task was deleted from this server"), true},
      {"missing on the server", {}, false, {}, QStringLiteral("This task is not available on this server"), true},
  };
  Dialog d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One dialog serves the whole table, so each call must replace the previous content. The local
    // task is given the save date 0, which is displayed as "Never saved".
    d.dialog.setConflicts(c.versions, version(0, kUser), c.deleted);
    const std::vector<ConflictItemWidget*> items = visibleItems(d.dialog);
    QWidget* list = d.dialog.findChild<QWidget*>(QStringLiteral("mCloudWidget"));
    // Going from seven versions to two must take the surplus items out of the layout; hiding them
    // would leave the count at seven.
    EXPECT_EQ(list->layout()->count(), static_cast<int>(items.size()));
    if (c.versions.empty()) {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(text(items.front(), "deleted"), c.missingText);
      EXPECT_TRUE(items.front()->findChild<QLabel*>(QStringLiteral("deleted"))->isVisibleTo(&d.dialog));
      EXPECT_FALSE(items.front()->findChild<QWidget*>(QStringLiteral("exists"))->isVisibleTo(&d.dialog));
    } else {
      std::vector<QString> buttons;
      for (const ConflictItemWidget* item : items) {
        buttons.push_back(text(item, "mAction"));
        // The expected date comes from the same helper the application uses, so the check does not
        // depend on the machine's time zone or language.
        EXPECT_EQ(text(item, "mLastModified"), qz::qzQtUtils::HumanizeDateTime(saved, true));
        EXPECT_EQ(text(item, "mUser"), QStringLiteral("Ann"));
        EXPECT_EQ(text(item, "mComputer"), QStringLiteral("bench-7"));
      }
      EXPECT_EQ(buttons, c.buttons);
    }
    for (const ConflictItemWidget* item : items)
      if (!c.versions.empty()) EXPECT_FALSE(item->findChild<QLabel*>(QStringLiteral("mSymbol"))->pixmap(Qt::ReturnByValue).isNull());
    ConflictItemWidget* local = d.localItem();
    EXPECT_FALSE(local->findChild<QLabel*>(QStringLiteral("mSymbol"))->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(text(local, "mAction"), QStringLiteral("UPLOAD TO THE 3DAVAVI CLOUD"));
    EXPECT_EQ(text(local, "mLastModified"), QStringLiteral("Never saved"));
    // The local item as a whole is enabled or disabled, and its upload button with it.
    EXPECT_EQ(local->isEnabled(), c.uploadEnabled);
  }
  // Reused, never thrown away: five at creation, two more for seven.
  EXPECT_EQ(d.dialog.findChild<QWidget*>(QStringLiteral("mCloudWidget"))->findChildren<ConflictItemWidget*>().size(),
            7);
}

TEST(LumerisPluginConflictDialog, ItsButtonsCloseItWithTheChoice) {
  Dialog d;
  EXPECT_EQ(d.dialog.windowTitle(), QStringLiteral("3dAvaviLumeris - Cloud Sync Conflicts"));
  EXPECT_TRUE(d.dialog.windowFlags() & Qt::FramelessWindowHint);
  for (const char* icon : {"label", "label_3", "label_8"})
    EXPECT_FALSE(d.dialog.findChild<QLabel*>(QString::fromLatin1(icon))->pixmap(Qt::ReturnByValue).isNull()) << icon;
  struct Case {
    const char* click; // "cancel", "local" or the cloud item's position
    int result;
    std::size_t index;
    bool local;
    bool chosen;
  };
  // In this order: cancelling first, while no button chose yet.
  const Case cases[] = {
      {"cancel", 0, 0, false, false},
      {"local", 1, 0, true, true},
      {"2", 1, 2, false, true},
      {"cancel", 0, 0, false, true}, // the earlier choice flag stays
  };
  // Three versions fit into the five items made at creation, so the final count below stays at
  // five.
  const std::vector<PrivateContainer> versions(3, version(1700000000, kUser));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    // Filled again on each turn, because closing the dialog empties its list of cloud items.
    d.dialog.setConflicts(versions, version(0, kUser), false);
    // Must come before exec, which blocks until the dialog closes; the timer set here fires inside
    // exec's own event loop.
    clickConflictItem(QString::fromLatin1(c.click));
    EXPECT_EQ(d.dialog.exec(), c.result);
    // Starting values that a cancelled dialog must overwrite: index becomes 0 and local false,
    // even on the first turn, where getChoice answers false. On the last turn both are reset again
    // although getChoice still answers true, so its return value alone does not tell a cancel from
    // a choice; the result of exec does.
    std::size_t index = 99;
    bool local = true;
    EXPECT_EQ(d.dialog.getChoice(index, local), c.chosen);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(local, c.local);
    EXPECT_TRUE(visibleItems(d.dialog).empty()) << "closing hides the cloud items";
    // The items leave the layout but remain children of the widget, ready to be used again.
    EXPECT_EQ(d.dialog.findChild<QWidget*>(QStringLiteral("mCloudWidget"))->layout()->count(), 0);
  }
  EXPECT_EQ(d.dialog.findChild<QWidget*>(QStringLiteral("mCloudWidget"))->findChildren<ConflictItemWidget*>().size(),
            5);
}

} // namespace
