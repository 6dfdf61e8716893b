/*
 * Checks that the export settings tabs, their widgets and the profile manager stay in step.
 * Profiles enter through the manager, whose signal passes them on to the tabs. The tests then work
 * the combo, buttons and line edits of a tab and compare what it shows with the models the manager
 * holds. Choosing a profile in a combo and making it the manager's current one are separate steps,
 * and several tests depend on that difference. Name dialogs are modal, so their answer has to be
 * armed before the click that opens them.
 */
#include <LumerisTasks/DatapackageExportSettingTab.h>
#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/MetaAnnotationExportSettingTab.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>
#include <LumerisTasks/PresentationExportSettingTab.h>
#include <LumerisTasks/PresentationProfilModel.h>

#include <TaskCore/ExportProfilBuilder.h>
#include <TaskCore/ExportProfilManager.h>
#include <qzGlView/qzComboBox.h>

#include "ExportTestSupport.h"
#include "support/LibraryServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

using kv::client::DatapackageProfilModel;
using kv::client::ExportProfilModelInterface;
using kv::client::ExportSettingsTabInterface;
using kv::client::MetaAnnotationProfilModel;
using kv::client::PresentationProfilModel;

/// Answers the next name dialog with `answer` (accepted) or cancels it
/// (null answer), after writing its title to `title` when given. Looks at
/// once, then every 10 ms, for about 10 s.
void AnswerNameDialog(const QString& answer, QString* title = nullptr, int triesLeft = 1000) {
  // The starting value 1000 marks the first call, which waits 0 ms; the later ones wait 10 ms, so
  // 1000 retries take about 10 s. The answer is captured by value and may go out of scope, but the
  // string behind the title pointer has to live until the dialog is answered.
  QTimer::singleShot(triesLeft == 1000 ? 0 : 10, [=] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      // A new timer is started instead of looping here, because the dialog can only open once
      // control is back in the event loop.
      if (triesLeft > 0)
        AnswerNameDialog(answer, title, triesLeft - 1);
      else
        ADD_FAILURE() << "no name dialog opened";
      return;
    }
    EXPECT_EQ(dialog->labelText(), "Enter a name:");
    // The dialog has to start empty for duplicating too, so the name of the source profile is not
    // offered.
    EXPECT_TRUE(dialog->textValue().isEmpty());
    if (title) *title = dialog->windowTitle();
    // Null and empty differ here: QString() cancels the dialog, while QString("") falls through
    // and is accepted as an empty name.
    if (answer.isNull()) {
      dialog->reject();
      return;
    }
    dialog->setTextValue(answer);
    dialog->accept();
  });
}

/// The three tabs as the plug-in's export settings panel makes them: from
/// the library's builders, over export services whose profile manager
/// works in a temporary folder, each handed every profile the manager adds.
class ExportSettingTabsTest : public ::testing::Test, protected tasklibtest::LibraryServices {
protected:
  void SetUp() override {
    mServices = std::make_unique<exporttest::TestExportServices>(*mEnvironment.mSettings);
    // The bundle gets the services before the library is constructed with it, so the library never
    // sees a bundle without them.
    mBundle.mExportServices = mServices.get();
    mLibrary = std::make_unique<kv::client::KevraneTaskLibrary>(nullptr, nullptr, &mBundle);
    mManager = mServices->editExportProfilManager();
    // The folder is set before the builders are initialized and before any profile is added, which
    // keeps post-export files inside the temporary folder.
    mManager->setPostExportFolder(mEnvironment.mFolder.filePath("postexports"));
    mManager->initializeExportProfilBuilders(nullptr, mLibrary.get());
    mHost = std::make_unique<QWidget>();
    for (const auto& [type, builder] : mManager->getProfilBuilders()) {
      ExportSettingsTabInterface* tab =
          builder->createSettingsTab(nullptr, mServices.get(), mHost.get(), Qt::WindowFlags());
      ASSERT_NE(tab, nullptr);
      // The connection is made before any test adds a profile, so no tab misses one. The one
      // signal goes to all the tabs, and each has to pick out its own kind.
      QObject::connect(mManager, &kv::client::ExportProfilManager::profileAdded, tab,
                       &ExportSettingsTabInterface::appendProfilModel);
      mTabs[type] = tab;
    }
  }

  // The typed profile only serves to fill a map, from which the manager makes its own model. Tests
  // therefore look the result up in the manager afterwards. The read-only flag travels beside the
  // map.
  template <class TProfil> void add(const char* name, bool readOnly, const char* command = "") {
    TProfil profile;
    profile.setProfileName(name);
    profile.setCommandLineTemplate(command);
    mManager->appendProfil(profile.toQVariantMap(), readOnly);
  }
  // Using at() makes an unknown type throw, where operator[] would quietly insert a null tab.
  ExportSettingsTabInterface* tab(const QString& type) { return mTabs.at(type); }
  static qz::qzComboBox* combo(QWidget* tab) {
    return tab->findChild<qz::qzComboBox*>("profileCombo");
  }
  static QPushButton* button(QWidget* tab, const char* name) {
    return tab->findChild<QPushButton*>(name);
  }
  static QStringList names(QWidget* tab) {
    QStringList texts;
    for (int i = 0; i < combo(tab)->count(); ++i) texts << combo(tab)->itemText(i);
    return texts;
  }
  const ExportProfilModelInterface* current(const QString& type) const {
    return mManager->getCurrentProfilModel(type);
  }
  /// Entry i of the combo and profile i of the tab's list are the same
  /// profile: applying with entry i chosen makes a profile of that name
  /// current.
  void expectAligned(const QString& type) {
    ExportSettingsTabInterface* shown = tab(type);
    // The loop below moves the selection, so the index is kept in order to put it back at the end.
    const int kept = combo(shown)->currentIndex();
    for (int i = 0; i < combo(shown)->count(); ++i) {
      combo(shown)->setCurrentIndex(i);
      // Selecting an entry is not enough to make its profile current, so the change is applied
      // before the manager is asked.
      shown->applyModification();
      // A failed ASSERT leaves only this helper: the calling test goes on, with the selection
      // still on the failing entry.
      ASSERT_NE(current(type), nullptr);
      // The comparison is by name, so two entries with the same name cannot be told apart here.
      EXPECT_EQ(current(type)->getProfilName(), combo(shown)->itemText(i)) << i;
    }
    // Only the selection is restored and nothing is applied again, so callers should not count on
    // the current profile being the one from before.
    combo(shown)->setCurrentIndex(kept);
  }
  // Names need not be unique: the first match in the manager's order is returned, and null when
  // there is none.
  const ExportProfilModelInterface* profileNamed(const QString& name) const {
    for (const ExportProfilModelInterface* profile : mManager->getProfilModels())
      if (profile->getProfilName() == name) return profile;
    return nullptr;
  }

  // Members are destroyed in reverse order. The environment comes first because the services are
  // built on its settings, and so must outlive them.
  exporttest::ExportEnvironment mEnvironment;
  std::unique_ptr<exporttest::TestExportServices> mServices;
  std::unique_ptr<kv::client::KevraneTaskLibrary> mLibrary;
  kv::client::ExportProfilManager* mManager = nullptr;
  // These are plain pointers to widgets created with the host as their parent, valid only as long
  // as the host exists.
  std::map<QString, ExportSettingsTabInterface*> mTabs;
  /// Destroyed first: the tabs point at the manager's profiles.
  std::unique_ptr<QWidget> mHost;
};

TEST_F(ExportSettingTabsTest, TheLibraryHandsOutThreeTabsThatKeepTheirOwnKind) {
  std::vector<QString> types;
  for (const auto& [type, builder] : mManager->getProfilBuilders()) types.push_back(type);
  // The sequence is checked as well as the set, and it is not alphabetical: presentation comes
  // before metaAnnotation.
  EXPECT_EQ(types, (std::vector<QString>{"datapackage", "presentation", "metaAnnotation"}));
  EXPECT_TRUE(dynamic_cast<kv::client::DatapackageExportSettingTab*>(tab("datapackage")));
  EXPECT_TRUE(dynamic_cast<kv::client::PresentationExportSettingTab*>(tab("presentation")));
  EXPECT_TRUE(dynamic_cast<kv::client::MetaAnnotationExportSettingTab*>(tab("metaAnnotation")));
  EXPECT_EQ(tab("datapackage")->getTabButtonName(), "DATAPACKAGE");
  EXPECT_EQ(tab("presentation")->getTabButtonName(), "PRESENTATION");
  EXPECT_EQ(tab("metaAnnotation")->getTabButtonName(), "ANNOTATIONS");
  EXPECT_EQ(tab("metaAnnotation")->windowTitle(), "Export Annotation Settings");
  EXPECT_EQ(button(tab("datapackage"), "duplicateProfilButton")->toolTip(),
            "Duplicate datapackage geometric profile");
  EXPECT_EQ(button(tab("presentation"), "addProfilButton")->toolTip(),
            "Create new presentation export profile");
  EXPECT_EQ(button(tab("metaAnnotation"), "removeProfilButton")->toolTip(), "Remove profile");

  // The kinds are mixed on purpose, so a tab that took in a foreign profile would show it in the
  // lists below.
  add<PresentationProfilModel>("Slides", false);
  add<DatapackageProfilModel>("Zeta", false);
  add<MetaAnnotationProfilModel>("Notes", true);
  add<DatapackageProfilModel>("alpha", true);
  // Sorting ignores case. By character code "Zeta" would come first, since Z is 90 and a is 97.
  EXPECT_EQ(names(tab("datapackage")), (QStringList{"alpha", "Zeta"}));
  EXPECT_EQ(names(tab("presentation")), QStringList{"Slides"});
  EXPECT_EQ(names(tab("metaAnnotation")), QStringList{"Notes"});
  // The first profile handed in stays selected, wherever later ones land.
  EXPECT_EQ(combo(tab("datapackage"))->currentText(), "Zeta");
  // Nothing became current by being handed in.
  EXPECT_EQ(current("datapackage"), nullptr);
  // This has to come after the null check above, because the helper itself makes profiles current.
  expectAligned("datapackage");
}

TEST_F(ExportSettingTabsTest, AddedProfilesAreSelectedWhereTheirNameSorts) {
  add<DatapackageProfilModel>("beta", false);
  add<DatapackageProfilModel>("Delta", false);
  QWidget* packages = tab("datapackage");
  QString title;
  AnswerNameDialog("Alpha", &title);
  button(packages, "addProfilButton")->click();
  EXPECT_EQ(title, "Save datapackage export profile");
  EXPECT_EQ(names(packages), (QStringList{"Alpha", "beta", "Delta"}));
  // "Alpha" sorts ahead of both existing names, so it lands at index 0. Unlike profiles handed in
  // by the manager alone, one created with the button takes the selection.
  EXPECT_EQ(combo(packages)->currentIndex(), 0);
  ASSERT_NE(profileNamed("Alpha"), nullptr);
  EXPECT_FALSE(profileNamed("Alpha")->getReadOnly());

  // Names equal after lower-casing keep one order in list and combo alike.
  for (const char* name : {"BETA", "beta"}) {
    AnswerNameDialog(name);
    button(packages, "addProfilButton")->click();
    EXPECT_EQ(combo(packages)->currentText(), name);
  }
  // Age does not settle the tie: "BETA" arrived after the first "beta" but stands before it, while
  // the second "beta" stands after "BETA". A name that is already taken is accepted as well.
  EXPECT_EQ(names(packages), (QStringList{"Alpha", "BETA", "beta", "beta", "Delta"}));
  expectAligned("datapackage");
}

TEST_F(ExportSettingTabsTest, EmptyOrCancelledNameCreatesNothing) {
  add<PresentationProfilModel>("Slides", false);
  QWidget* slides = tab("presentation");
  // The null string cancels the dialog and the empty one accepts it without a name, so both ways
  // of giving no name are tried on both buttons.
  for (const QString& answer : {QString(), QString("")}) {
    AnswerNameDialog(answer);
    button(slides, "addProfilButton")->click();
    AnswerNameDialog(answer);
    button(slides, "duplicateProfilButton")->click();
  }
  EXPECT_EQ(mManager->getProfilModels().size(), 1u);
  EXPECT_EQ(names(slides), QStringList{"Slides"});
}

TEST_F(ExportSettingTabsTest, RemoveButtonFollowsTheUserProfilesByIdentity) {
  struct Row {
    const char* kind;
    const char* removeText;
    const char* lastText;
  };
  const Row rows[] = {
      {"datapackage", "Remove datapackage export profile",
       "Unable to remove the last user datapackage export profile"},
      {"presentation", "Remove presentation export profile",
       "Unable to remove the last user presentation export profile"},
      {"metaAnnotation", "Remove annotations export profile",
       "Unable to remove the last user annotations export profile"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    const QString kind = row.kind;
    // The template argument has to be known at compile time, so the kind read from the table is
    // turned into a type here.
    const auto addOne = [&](const char* name, bool readOnly) {
      if (kind == "datapackage")
        add<DatapackageProfilModel>(name, readOnly);
      else if (kind == "presentation")
        add<PresentationProfilModel>(name, readOnly);
      else
        add<MetaAnnotationProfilModel>(name, readOnly);
    };
    addOne("Mine", false);
    addOne("A shipped", true);
    addOne("Z shipped", true);
    QWidget* shown = tab(kind);
    QPushButton* remove = button(shown, "removeProfilButton");
    // The combo is sorted as "A shipped", "Mine", "Z shipped". "Mine" is still selected because it
    // was handed in first.
    ASSERT_EQ(combo(shown)->currentText(), "Mine");
    // The last user profile leaves the button visible but disabled, with a tooltip giving the
    // reason; a read-only profile hides it. The host is never shown, so isVisible() would be false
    // in both cases, and isHidden() is what tells them apart.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(remove->isHidden());
    EXPECT_EQ(remove->toolTip(), row.lastText);
    // Index 0 is "A shipped", a read-only profile.
    combo(shown)->setCurrentIndex(0);
    EXPECT_TRUE(remove->isHidden());

    // A second user profile identical to the first: either may go, and the
    // shown one becomes removable as soon as the other arrives.
    combo(shown)->setCurrentIndex(combo(shown)->findText("Mine"));
    addOne("Mine", false);
    ASSERT_EQ(combo(shown)->currentText(), "Mine");
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_FALSE(remove->isHidden());
    EXPECT_EQ(remove->toolTip(), row.removeText);

    // The manager keeps the profiles of earlier rows, so the count is taken relative to this
    // moment: 4 falls to 3 in the first row, 7 to 6 in the second and 10 to 9 in the third.
    const std::size_t before = mManager->getProfilModels().size();
    remove->click();
    EXPECT_EQ(mManager->getProfilModels().size(), before - 1);
    EXPECT_EQ(names(shown).count("Mine"), 1);
    // The entry the combo moved to is shown, and is now the current one.
    ASSERT_NE(current(kind), nullptr);
    EXPECT_EQ(current(kind)->getProfilName(), combo(shown)->currentText());
    expectAligned(kind);
  }
}

TEST_F(ExportSettingTabsTest, RemovingTheShownProfileShowsTheNextOne) {
  add<MetaAnnotationProfilModel>("one", false);
  add<MetaAnnotationProfilModel>("two", false, "first %s");
  // The combo order is "one", "three", "two", so removing "one" should bring up "three". The
  // commands differ, which shows whether the line edit was refreshed along with the combo.
  add<MetaAnnotationProfilModel>("three", false, "third %s");
  QWidget* notes = tab("metaAnnotation");
  auto* command = notes->findChild<QLineEdit*>("postProcessLineEdit");
  ASSERT_NE(command, nullptr);
  combo(notes)->setCurrentIndex(names(notes).indexOf("one"));
  button(notes, "removeProfilButton")->click();
  EXPECT_EQ(names(notes), (QStringList{"three", "two"}));
  EXPECT_EQ(combo(notes)->currentText(), "three");
  EXPECT_EQ(command->text(), "third %s");
  EXPECT_EQ(profileNamed("one"), nullptr);
  // Two pointers are compared, so the current profile has to be the very model in the manager's
  // list and not a copy. The null check above rules out a stale "one".
  EXPECT_EQ(current("metaAnnotation"), profileNamed("three"));
}

TEST_F(ExportSettingTabsTest, DuplicatingAReadOnlyProfileGivesAnEditableCopy) {
  DatapackageProfilModel shipped;
  shipped.setProfileName("Shipped");
  shipped.setCommandLineTemplate("pack %s");
  // The format and the parts flag below are set so that the copy can be checked beyond its name
  // and command, including the nested geometric profile.
  shipped.editGeometricProfil().setFormatName("Format_3D_OBJ");
  shipped.setExportBom(true);
  mManager->appendProfil(shipped.toQVariantMap(), true);
  QWidget* packages = tab("datapackage");
  AnswerNameDialog("Mine");
  button(packages, "duplicateProfilButton")->click();
  const auto* copy = dynamic_cast<const DatapackageProfilModel*>(profileNamed("Mine"));
  // A dynamic_cast of null gives null, so this one check covers both a missing copy and a copy of
  // the wrong kind.
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->getReadOnly());
  EXPECT_EQ(copy->getCommandLineTemplate(), "pack %s");
  EXPECT_EQ(copy->getGeometricProfil().getFormatName(), "Format_3D_OBJ");
  EXPECT_TRUE(copy->getExportBom());
  EXPECT_EQ(combo(packages)->currentText(), "Mine");
  // The settings have to follow the new editable copy, which is now selected, and not stay locked
  // as for the read-only source.
  EXPECT_TRUE(packages->findChild<QWidget*>("geometricSettings")->isEnabled());
}

TEST_F(ExportSettingTabsTest, EditsWriteUserProfilesOnlyAndMakeTheShownOneCurrent) {
  add<PresentationProfilModel>("Mine", false, "old %s");
  add<PresentationProfilModel>("Shipped", true, "shipped %s");
  QWidget* slides = tab("presentation");
  auto* command = slides->findChild<QLineEdit*>("postProcessLineEdit");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), "old %s");
  // No applyModification() follows: the edit alone has to reach the model and make the profile
  // current. setText() emits textChanged but not textEdited, so the tab has to react to the
  // former.
  command->setText("new %s");
  EXPECT_EQ(profileNamed("Mine")->getCommandLineTemplate(), "new %s");
  EXPECT_EQ(current("presentation"), profileNamed("Mine"));

  combo(slides)->setCurrentIndex(names(slides).indexOf("Shipped"));
  EXPECT_FALSE(slides->findChild<QWidget*>("imageSettings")->isEnabled());
  // Selecting "Shipped" only displays it; "Mine" stays current until something is edited or
  // applied.
  EXPECT_EQ(current("presentation"), profileNamed("Mine"));
  // An edit on a read-only profile has two separate effects: the stored command stays as it was,
  // yet the shown profile becomes the current one.
  command->setText("changed %s");
  EXPECT_EQ(profileNamed("Shipped")->getCommandLineTemplate(), "shipped %s");
  EXPECT_EQ(current("presentation"), profileNamed("Shipped"));
}

TEST_F(ExportSettingTabsTest, AnnotationFormatsNameTheRegisteredDescription) {
  for (bool registered : {true, false}) {
    SCOPED_TRACE(registered);
    // Without the library, nobody registered the format's description.
    exporttest::TestExportServices bare;
    // This tab is declared after its services and is therefore destroyed before them. It is built
    // in both rounds but examined only in the unregistered one.
    kv::client::MetaAnnotationExportSettingTab own(nullptr, &bare);
    QWidget* notes = registered ? static_cast<QWidget*>(tab("metaAnnotation")) : &own;
    auto* formats = notes->findChild<qz::qzComboBox*>("formatComboBox");
    ASSERT_NE(formats, nullptr);
    ASSERT_EQ(formats->count(), 1);
    // The format's identifier is kept as item data whether or not a description is registered, so
    // the selection does not depend on the text, which is empty in the second round.
    EXPECT_EQ(formats->itemData(0).toByteArray(), "Format_MetaAnnotation_JSON");
    EXPECT_EQ(formats->itemText(0), registered ? "JSON JavaScript Object Notation" : QString());
    EXPECT_TRUE(notes->findChild<QWidget*>("presentationFrame")->isHidden());
  }
}

} // namespace
