// The data-package panel over a served task with the widget builder's
// shared tools, a real account database in a temporary settings folder and
// the real save dialog, answered by a timer.
#include <LumerisTasks/DatapackageExportAction.h>
#include <LumerisTasks/DatapackageTaskWidget.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <LumerisWidgets/BucketTool.h>
#include <LumerisWidgets/ColorTool.h>
#include <LumerisWidgets/ToolsContainer.h>
#include <LumerisWidgets/VisibilityTool.h>
#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ExportProfilManager.h>

#include "support/DatapackageFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using kv::client::DatapackageProfilModel;
using kv::client::DatapackageTaskWidget;

/// HOME in a temporary folder that has a documents folder: the dialog
/// opens a missing folder's parent instead, which would hide where it was
/// asked to start.
class HomeWithDocuments {
public:
  // The old HOME is read in the initializer list, before the body overwrites it. The documents
  // folder is created first, so it already exists when HOME begins to point at its parent.
  HomeWithDocuments() : mOldHome(qgetenv("HOME")) {
    QDir(mHome.path()).mkpath("Documents");
    qputenv("HOME", mHome.path().toUtf8());
  }
  // The destructor body runs before the members are destroyed, so HOME points back to its old
  // value before the temporary folder is deleted.
  ~HomeWithDocuments() { qputenv("HOME", mOldHome); }

private:
  QTemporaryDir mHome;
  QByteArray mOldHome;
};

class DatapackageTaskWidgetTest : public tasklibtest::DatapackageFixture {
protected:
  void SetUp() override {
    DatapackageFixture::SetUp();
    // HOME is swapped before the builder, the task and the panel are made, so whatever they look
    // up on creation resolves inside the temporary folder.
    mHome = std::make_unique<HomeWithDocuments>();
    mBuilder = std::make_unique<kv::client::WidgetBuilder>(&mBundle, nullptr);
    mTask = serve();
    ASSERT_NE(mTask, nullptr);
    addBuckets(*mTask->editContainer(), {"Pump"});
    // Activation is what puts the builder's tools into the panel, so the tests start with a filled
    // tool container.
    mTask->setTaskActive(true);
    mPanel = mTask->getPanel();
    ASSERT_NE(mPanel, nullptr);
  }
  void TearDown() override {
    // The library lives in the base fixture and would otherwise outlive the members of this class.
    // Resetting it by hand makes it go before the builder and the temporary home. The plain task
    // and panel pointers must not be used after this.
    mLibrary.reset();
    mBuilder.reset();
    mHome.reset();
  }
  QPushButton* button(const char* name) const { return mPanel->findChild<QPushButton*>(name); }
  kv::client::ToolsContainer* tools() const {
    return mPanel->findChild<kv::client::ToolsContainer*>("toolContainer");
  }
  /// The profile manager knows the package kind and holds one current profile.
  void currentProfile() {
    kv::client::ExportProfilManager* profiles = mExports.editExportProfilManager();
    profiles->initializeExportProfilBuilders(nullptr, mLibrary.get());
    DatapackageProfilModel stored = profile(false);
    stored.setProfileName("Package");
    profiles->appendProfil(stored.toQVariantMap(), true);
    // The manager was given a map, not the object, so the current profile has to be the manager's
    // own model from its list. The local one ends with this function.
    profiles->setCurrentProfilModel(DatapackageProfilModel::cProfilType,
                                    profiles->getProfilModels().back());
  }

  std::unique_ptr<HomeWithDocuments> mHome;
  std::unique_ptr<kv::client::WidgetBuilder> mBuilder;
  kv::client::DatapackageTask* mTask = nullptr;
  DatapackageTaskWidget* mPanel = nullptr;
};

TEST_F(DatapackageTaskWidgetTest, WithoutTheRightNoDialogOpens) {
  mCommon.mCanExport3D = false;
  bool dialogSeen = false;
  // The zero timer fires only when an event loop runs. If the click did open a dialog, its nested
  // loop would run this, note the dialog and reject it, so the test fails instead of hanging.
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dialogSeen = true;
      dialog->reject();
    }
  });
  button("exportAllButton")->click();
  // With no dialog the click returns while the timer is still pending. It has to fire here, while
  // the local flag it captured by reference still exists.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialogSeen);
  EXPECT_EQ(mGui.mStatus, QStringList{"Unauthorized operation: you cannot access this feature|0"});
  EXPECT_TRUE(mExports.mCalls.empty());
}

TEST_F(DatapackageTaskWidgetTest, ExportRemembersTheFolderOfTheAccount) {
  exporttest::ExportEnvironment environment;
  // Stored account data is removed before the database is constructed, so no earlier export folder
  // can decide where the first dialog starts.
  QDir(kv::client::AccountDatabase::GetAccountFolderPath()).removeRecursively();
  kv::client::AccountDatabase accounts;
  mCommon.mAccounts = &accounts;
  mCommon.mAccountId = QString::fromLatin1(kv::client::AccountItem::kLocalId);
  ASSERT_TRUE(accounts.editAccount(mCommon.mAccountId));
  currentProfile();
  QTemporaryDir target;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

  // Cancelled: nothing stored, nothing exported.
  QString started;
  // The answer has to be armed before the click, because the click does not return until the
  // dialog has closed. The callback reads the start folder while the dialog is still open.
  exporttest::AnswerSaveDialog(QString(), [&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
  });
  button("exportAllButton")->click();
  EXPECT_TRUE(accounts.editAccount(mCommon.mAccountId)->getCustomPath("lastExportDirectory").isEmpty());
  EXPECT_TRUE(mExports.mCalls.empty());
  EXPECT_EQ(started, documents);

  const QString folder = target.filePath("out");
  ASSERT_TRUE(QDir().mkpath(folder));
  exporttest::AnswerSaveDialog(folder + "/plant.json");
  button("exportAllButton")->click();
  // For the answer out/plant.json the account keeps the folder out, without the file name. The
  // export leaves both the folder out/plant and the file out/plant.json.
  EXPECT_EQ(accounts.editAccount(mCommon.mAccountId)->getCustomPath("lastExportDirectory"), folder);
  // The calls are counted from the start of the test, so exactly one also confirms that the
  // cancelled round added none.
  ASSERT_EQ(mExports.mCalls.size(), 1u);
  EXPECT_TRUE(QFileInfo(folder + "/plant/").isDir());
  EXPECT_TRUE(QFileInfo::exists(folder + "/plant.json"));

  // The next dialog starts there; once the folder is gone, in the documents.
  exporttest::AnswerSaveDialog(QString(), [&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
  });
  button("exportAllButton")->click();
  EXPECT_EQ(started, folder);
  // The account still holds this path after the removal, so the next dialog has to notice that the
  // folder is missing and fall back.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  exporttest::AnswerSaveDialog(QString(), [&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
  });
  button("exportAllButton")->click();
  EXPECT_EQ(started, documents);
}

TEST_F(DatapackageTaskWidgetTest, WithoutAnAccountTheDocumentsFolderAndNothingStored) {
  // A current profile is set up but no account, so the missing account is the one difference from
  // the first round of the previous test.
  currentProfile();
  QString started;
  exporttest::AnswerSaveDialog(QString(), [&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
  });
  button("exportAllButton")->click();
  EXPECT_EQ(started, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  EXPECT_TRUE(mExports.mCalls.empty());
}

TEST_F(DatapackageTaskWidgetTest, ConfigurationIconFollowsTheList) {
  auto* conf = mTask->editContainer()->getContentsOfType<kv::client::ApplicableConf>().front();
  // The icon is rendered afresh on each call, and images are compared because QIcon has no
  // equality operator.
  const auto shown = [&] { return button("confButton")->icon().pixmap(28, 28).toImage(); };
  const QImage enabled = QIcon(":/icons/icons/applicableconf.png").pixmap(28, 28).toImage();
  const QImage disabled = QIcon(":/icons/icons/applicableconf_disabled.png").pixmap(28, 28).toImage();
  // If the resources failed to load, both images would be null and equal, and the checks below
  // would prove nothing.
  ASSERT_NE(enabled, disabled);
  EXPECT_EQ(shown(), disabled);
  conf->setApplicableConf({{"CONF-A"}});
  EXPECT_EQ(shown(), enabled);
  conf->setApplicableConf({});
  EXPECT_EQ(shown(), disabled);
}

TEST_F(DatapackageTaskWidgetTest, DeactivationTakesTheToolsOut) {
  ASSERT_TRUE(mBuilder->getVisibilityTool() && mBuilder->getColorTool() && mBuilder->getExportTool());
  const std::vector<kv::client::GenericTools*> registered{
      mBuilder->getVisibilityTool(), mBuilder->getColorTool(), mBuilder->getExportTool()};
  // Comparing vectors fixes the order of the tools as well as the set: visibility, colour, export.
  EXPECT_EQ(tools()->getTools(), registered);
  mTask->setTaskActive(false);
  EXPECT_TRUE(tools()->getTools().empty());
  // A Qt parent deletes its children, so the shared tools must have no parent once they are out.
  // Otherwise the panel could delete tools that the builder owns.
  for (kv::client::GenericTools* tool : registered) EXPECT_EQ(tool->parent(), nullptr);
  mTask->setTaskActive(true);
  EXPECT_EQ(tools()->getTools(), registered);
}

// The builder, which owns the shared tools, may go first at shut-down.
TEST_F(DatapackageTaskWidgetTest, ABuilderGoneFirstLeavesNoToolBehind) {
  // The tools are handed back while the builder still exists. The later activation then has to
  // cope with a builder that is gone and leave the container empty.
  mTask->setTaskActive(false);
  mBuilder.reset();
  mTask->setTaskActive(true);
  EXPECT_TRUE(tools()->getTools().empty());
  mTask->setTaskActive(false);
}

} // namespace
