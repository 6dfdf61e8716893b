// The options dialog's "Export" page in the started plug-in: its tabs come
// from the profile builders of the plug-in's profile manager, which holds
// the profiles of the run's own profiles file; the name prompt is the real
// input dialog, answered as it runs.
#include "ViewerWithHub.h"

#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/ExportSettingsPanel.h>
#include <LumerisPlugin/GeometricExportSettings.h>
#include <LumerisPlugin/ImageExportSettings.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/MetadataExportSettings.h>
#include <LumerisPlugin/SettingsDialog.h>

#include <KalControlCenter/KalSettingsPanel.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <TaskCore/ServicesInterface.h>
#include <qzGlView/qzComboBox.h>

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using kv::client::ExportProfilManager;
using kv::client::ExportProfilModelInterface;
using kv::client::ExportSettingsTabInterface;
using kv::client::GeometricProfilModel;
using kv::client::ImageProfilModel;
using kv::client::MetadataProfilModel;

// Puts the "Export" page on top of the started viewer. A test must assert `ok` first: when the
// start failed the constructor returns early and every pointer here stays null, and a missing
// panel clears `ok` too.
struct ExportPage : lumerisplugintest::StartedViewer {
  ExportPage() {
    if (!ok) return;
    services = plugin->editServicesInterface()->mExportServices;
    manager = services->editExportProfilManager();
    // One user profile "Custom" of every kind (loaded at the start when the
    // settings were applied), then two read-only ones.
    if (manager->getProfilModels().empty()) manager->loadExportProfilFile();
    // The names go in out of order and in mixed case on purpose. The tests expect alpha, Beta,
    // Custom, which is an order that ignores case; a plain comparison of characters would give
    // Beta, Custom, alpha.
    for (const char* name : {"Beta", "alpha"})
      manager->appendProfil(profile<GeometricProfilModel>(name), true);
    dialog = std::make_unique<kv::client::SettingsDialog>(&viewer);
    for (kal::KalSettingsPanel* candidate : dialog->getPanels())
      if (candidate->getPanelName() == "Export")
        panel = qobject_cast<kv::client::ExportSettingsPanel*>(candidate);
    // Covers both a dialog without an "Export" page and a page of another class, since the cast
    // gives null for the latter.
    ok = panel != nullptr;
    if (ok) dialog->initializePanelWidgets();
  }
  // Gives a profile in the form appendProfil() takes. The model is a local used to fill the map,
  // so nothing of it outlives the call. The default format is a 3D one, so a caller that makes an
  // image profile passes its own.
  template <class T>
  static QVariantMap profile(const char* name, const QByteArray& format = "Format_3D_OBJ") {
    T made;
    made.setProfileName(name);
    made.setFormatName(format);
    return made.toQVariantMap();
  }
  // Finds a tab by its class rather than by its position, so the tests don't depend on the order
  // of the builders.
  template <class T> T* tab() const {
    for (ExportSettingsTabInterface* tab : panel->getTabs())
      if (auto* found = qobject_cast<T*>(tab)) return found;
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded here and the caller gets null.
    ADD_FAILURE() << "no tab";
    return nullptr;
  }
  static qz::qzComboBox* combo(QWidget* tab) {
    return tab->findChild<qz::qzComboBox*>("profileCombo");
  }
  static QPushButton* button(QWidget* tab, const char* name) {
    return tab->findChild<QPushButton*>(name);
  }
  // Lists the rows from top to bottom, so a name's position in the result is also its row in the
  // combo; select() relies on this.
  static QStringList names(QWidget* tab) {
    QStringList listed;
    for (int i = 0; i < combo(tab)->count(); ++i) listed << combo(tab)->itemText(i);
    return listed;
  }
  // The name must match exactly, case included. One that isn't listed gives -1, which leaves the
  // combo without a current row.
  static void select(QWidget* tab, const QString& name) {
    combo(tab)->setCurrentIndex(names(tab).indexOf(name));
  }
  // Clicks a button of the tab that prompts for a name and answers the
  // prompt with `name` (a null name cancels it).
  static void clickAndName(QWidget* tab, const char* name, const QString& answer,
                           QString* title = nullptr) {
    bool prompted = false;
    // The click further down doesn't return while the prompt is open, so the answer has to be
    // queued before it. The zero timer then fires inside the prompt's own event loop.
    QTimer::singleShot(0, [&] {
      auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      // With another kind of dialog on top, or none, `prompted` stays false and the check at the
      // end reports the button.
      if (!prompt) return;
      prompted = true;
      if (title) *title = prompt->windowTitle();
      EXPECT_EQ(prompt->labelText(), "Enter a name:");
      EXPECT_EQ(prompt->textValue(), QString());
      // Null and empty differ here: QString() cancels the prompt, while an empty but non-null
      // string would be typed in and accepted.
      if (answer.isNull()) {
        prompt->reject();
        return;
      }
      prompt->setTextValue(answer);
      prompt->accept();
    });
    // If the prompt isn't answered, or another modal dialog opens, the click would block for good.
    // After 10 seconds the dialog on top is rejected so that the run can go on. The timer is a
    // local, so it stops when this function returns.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget())
        static_cast<QDialog*>(modal)->reject();
    });
    watchdog.start(10000);
    button(tab, name)->click();
    EXPECT_TRUE(prompted) << name;
  }
  // Needs the type as well as the name because each kind has its own "Custom". The result is the
  // manager's own object, not a copy, so tests can compare it by address with the current profile;
  // it is null when there is no match.
  const ExportProfilModelInterface* named(const QString& type, const QString& name) const {
    for (const ExportProfilModelInterface* profile : manager->getProfilModels())
      if (profile->getProfilType() == type && profile->getProfilName() == name) return profile;
    return nullptr;
  }

  kv::client::ExportServicesInterface* services = nullptr;
  ExportProfilManager* manager = nullptr;
  // Destroyed before the base struct and so before the viewer it was built on. `panel` is one of
  // the dialog's panels and must not be used after it.
  std::unique_ptr<kv::client::SettingsDialog> dialog;
  kv::client::ExportSettingsPanel* panel = nullptr;
};

TEST(LumerisPluginExportSettings, OneTabButtonPerBuilderInOrderTheFirstTabShown) {
  ExportPage v;
  ASSERT_TRUE(v.ok);
  QStringList texts;
  for (const QPushButton* button : v.panel->getTabButtons()) texts << button->text();
  // The total is compared with the builders and just the first three texts are fixed, so a further
  // kind of profile may follow them.
  ASSERT_EQ(texts.size(), int(v.manager->getProfilBuilders().size()));
  EXPECT_EQ(texts.mid(0, 3), (QStringList{"GEOMETRY", "IMAGE", "METADATA"}));
  EXPECT_EQ(v.panel->getTabButtons()[1]->property("tabtype").toString(),
            ImageProfilModel::cProfilType);
  // Asks for each tab's own hidden state. isVisible() would also depend on the dialog being on
  // screen, and the fixture doesn't show it.
  const auto shown = [&v] {
    std::vector<bool> visible;
    for (const ExportSettingsTabInterface* tab : v.panel->getTabs())
      visible.push_back(!tab->isHidden());
    return visible;
  };
  // With three tabs the expected list goes from {true, false, false} to {false, false, true} after
  // the click on the third button.
  std::vector<bool> expected(v.panel->getTabs().size(), false);
  expected[0] = true;
  EXPECT_EQ(shown(), expected);
  EXPECT_TRUE(v.panel->getTabButtons()[0]->isChecked());
  v.panel->getTabButtons()[2]->click();
  expected[0] = false;
  expected[2] = true;
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(v.panel->getTabs()[2]->objectName(), "MetadataExportSettings");
}

TEST(LumerisPluginExportSettings, AddedProfileIsListedInOrderSelectedAndShownCancelAddsNothing) {
  ExportPage v;
  ASSERT_TRUE(v.ok);
  auto* geometric = v.tab<kv::client::GeometricExportSettings>();
  EXPECT_EQ(ExportPage::names(geometric), (QStringList{"alpha", "Beta", "Custom"}));
  QString title;
  ExportPage::clickAndName(geometric, "addProfilButton", "zeta", &title);
  EXPECT_EQ(title, "Save geometric export profile");
  EXPECT_EQ(ExportPage::names(geometric), (QStringList{"alpha", "Beta", "Custom", "zeta"}));
  EXPECT_EQ(ExportPage::combo(geometric)->currentText(), "zeta");
  const ExportProfilModelInterface* zeta = v.named(GeometricProfilModel::cProfilType, "zeta");
  ASSERT_NE(zeta, nullptr);
  EXPECT_FALSE(zeta->getReadOnly());
  // A user profile among others can go; the profiles file holds it.
  EXPECT_TRUE(ExportPage::button(geometric, "removeProfilButton")->isEnabled());
  // Nothing here asks for a save, so finding the name in the file shows that adding the profile
  // wrote it.
  QFile file(v.manager->getProfilesFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("zeta"));
  // Only the geometric tab took it.
  EXPECT_FALSE(ExportPage::names(v.tab<kv::client::ImageExportSettings>()).contains("zeta"));

  // Counts the profiles of all kinds, so a cancelled prompt that added one to another tab would be
  // noticed as well.
  const std::size_t before = v.manager->getProfilModels().size();
  ExportPage::clickAndName(geometric, "addProfilButton", QString());
  ExportPage::clickAndName(geometric, "duplicateProfilButton", QString());
  EXPECT_EQ(v.manager->getProfilModels().size(), before);
  EXPECT_EQ(ExportPage::names(geometric).size(), 4);
}

TEST(LumerisPluginExportSettings, DuplicatingAReadOnlyProfileGivesAnEditableCopy) {
  ExportPage v;
  ASSERT_TRUE(v.ok);
  // Appended while the dialog already exists, so the tab has to pick it up from the manager before
  // it can be selected.
  v.manager->appendProfil(ExportPage::profile<GeometricProfilModel>("stl", "Format_3D_STL"), true);
  auto* geometric = v.tab<kv::client::GeometricExportSettings>();
  ExportPage::select(geometric, "stl");
  // A read-only profile hides the button, whereas the last user profile merely disables it.
  // isVisibleTo() tells whether the button would show if the tab did, which works without the
  // dialog on screen.
  EXPECT_FALSE(ExportPage::button(geometric, "removeProfilButton")->isVisibleTo(geometric));
  ExportPage::clickAndName(geometric, "duplicateProfilButton", "my stl");
  const ExportProfilModelInterface* copy = v.named(GeometricProfilModel::cProfilType, "my stl");
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->getReadOnly());
  // STL differs from the helper's default OBJ, so the format must have come from the profile that
  // was duplicated.
  EXPECT_EQ(copy->getFormatName(), "Format_3D_STL");
  EXPECT_EQ(ExportPage::combo(geometric)->currentText(), "my stl");
  EXPECT_TRUE(v.named(GeometricProfilModel::cProfilType, "stl")->getReadOnly());
}

TEST(LumerisPluginExportSettings, TheOnlyUserProfileCannotBeRemovedAndReadOnlyOnesAreRefused) {
  ExportPage v;
  ASSERT_TRUE(v.ok);
  const struct {
    QWidget* tab;
    const char* tooltip;
  } cases[] = {
      {v.tab<kv::client::GeometricExportSettings>(),
       "Unable to remove the last user geometric export profile"},
      {v.tab<kv::client::ImageExportSettings>(),
       "Unable to remove the last user image export profile"},
      {v.tab<kv::client::MetadataExportSettings>(),
       "Unable to remove the last user metada export profile"},
  };
  // The geometric tab also lists alpha and Beta, yet "Custom" still counts as the last one there:
  // read-only profiles don't count as user profiles.
  for (const auto& c : cases) {
    ExportPage::select(c.tab, "Custom");
    QPushButton* remove = ExportPage::button(c.tab, "removeProfilButton");
    EXPECT_FALSE(remove->isEnabled()) << c.tooltip;
    EXPECT_EQ(remove->toolTip(), c.tooltip);
  }
  // Even when asked, the manager keeps a read-only profile and the tab
  // lists it still.
  QWidget* geometric = cases[0].tab;
  ExportPage::select(geometric, "alpha");
  // The button is hidden for a read-only profile, so its slot is called by name to reach the
  // removal without a click.
  QMetaObject::invokeMethod(geometric, "on_removeProfilButton_clicked");
  EXPECT_EQ(ExportPage::names(geometric), (QStringList{"alpha", "Beta", "Custom"}));
  EXPECT_EQ(ExportPage::combo(geometric)->currentText(), "alpha");
  EXPECT_NE(v.named(GeometricProfilModel::cProfilType, "alpha"), nullptr);
}

TEST(LumerisPluginExportSettings, EditingAReadOnlyProfileLeavesItButMakesItCurrent) {
  ExportPage v;
  ASSERT_TRUE(v.ok);
  auto* geometric = v.tab<kv::client::GeometricExportSettings>();
  ExportPage::select(geometric, "alpha");
  const ExportProfilModelInterface* alpha = v.named(GeometricProfilModel::cProfilType, "alpha");
  // A copy of the values, taken before the edit signal, to show afterwards that the profile kept
  // them.
  const QVariantMap before = alpha->toQVariantMap();
  // Any edit of the panels reaches the tab as its stateChanged.
  emit geometric->stateChanged();
  EXPECT_EQ(alpha->toQVariantMap(), before);
  // Compares addresses: the read-only profile itself becomes current, not an editable copy of it.
  EXPECT_EQ(v.manager->getCurrentProfilModel(GeometricProfilModel::cProfilType), alpha);
  // APPLY of the dialog writes every tab's shown profile and makes it current.
  ExportPage::select(v.tab<kv::client::MetadataExportSettings>(), "Custom");
  EXPECT_FALSE(v.panel->applySettings()) << "never a restart";
  EXPECT_EQ(v.manager->getCurrentProfilModel(MetadataProfilModel::cProfilType),
            v.named(MetadataProfilModel::cProfilType, "Custom"));
}

TEST(LumerisPluginExportSettings, RefreshesListEveryProfileOnceAndFollowAdditionsOnce) {
  ExportPage v;
  ASSERT_TRUE(v.ok);
  // Together with the fixture's own initialization the page is filled four times. A refresh that
  // appended rows without clearing the old ones would list "Custom" more than once.
  v.panel->refreshWidgetContent();
  v.panel->refreshWidgetContent();
  v.dialog->initializePanelWidgets();
  auto* geometric = v.tab<kv::client::GeometricExportSettings>();
  auto* image = v.tab<kv::client::ImageExportSettings>();
  EXPECT_EQ(ExportPage::names(geometric), (QStringList{"alpha", "Beta", "Custom"}));
  EXPECT_EQ(ExportPage::names(image), QStringList{"Custom"});
  // If each refresh added one more connection to the manager, this single addition would show up
  // as several "shot" rows.
  v.manager->appendProfil(ExportPage::profile<ImageProfilModel>("shot", "Format_2D_PNG"), false);
  EXPECT_EQ(ExportPage::names(image), (QStringList{"Custom", "shot"}));
  // The combo rows still index the tab's list after the refreshes.
  ExportPage::select(geometric, "Custom");
  emit geometric->stateChanged();
  EXPECT_EQ(v.manager->getCurrentProfilModel(GeometricProfilModel::cProfilType),
            v.named(GeometricProfilModel::cProfilType, "Custom"));
}

// The removed profile is deleted by the tab: the manager must not keep it
// as the current one, and the next export must read another profile.
TEST(LumerisPluginExportSettings, RemovingTheCurrentProfileLeavesNoDeletedProfileToExport) {
  ExportPage v;
  ASSERT_TRUE(v.ok);
  auto* geometric = v.tab<kv::client::GeometricExportSettings>();
  ExportPage::clickAndName(geometric, "addProfilButton", "zeta");
  // Makes "zeta" the current profile, which the assertion below confirms. Without that the removal
  // wouldn't touch the current profile and the rest would prove nothing.
  emit geometric->stateChanged();
  const ExportProfilModelInterface* zeta = v.named(GeometricProfilModel::cProfilType, "zeta");
  ASSERT_EQ(v.manager->getCurrentProfilModel(GeometricProfilModel::cProfilType), zeta);
  // Between the removal and the tab's choice the kind has no current one.
  std::vector<const ExportProfilModelInterface*> seen;
  // Records the manager's current profile at each change of the combo's row. It must be connected
  // before the click, and it is disconnected after it so that later changes don't add to the list.
  const QMetaObject::Connection watch = QObject::connect(
      ExportPage::combo(geometric), qOverload<int>(&QComboBox::currentIndexChanged), [&](int) {
        seen.push_back(v.manager->getCurrentProfilModel(GeometricProfilModel::cProfilType));
      });
  ExportPage::button(geometric, "removeProfilButton")->click();
  QObject::disconnect(watch);
  // Looked up by name, because `zeta` may point to a deleted object from here on and must not be
  // dereferenced.
  EXPECT_EQ(v.named(GeometricProfilModel::cProfilType, "zeta"), nullptr);
  // One null entry means that the row changed exactly once and that no profile was current at that
  // moment.
  EXPECT_EQ(seen, std::vector<const ExportProfilModelInterface*>{nullptr});
  EXPECT_EQ(ExportPage::names(geometric), (QStringList{"alpha", "Beta", "Custom"}));
  const ExportProfilModelInterface* current = v.services->getCurrentGeometricProfil();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->getProfilName(), ExportPage::combo(geometric)->currentText());
  // The address itself must be in the manager's list; a matching name alone wouldn't show that the
  // profile is still held there.
  const auto& listed = v.manager->getProfilModels();
  EXPECT_NE(std::find(listed.begin(), listed.end(), current), listed.end());
  // The filter of the save dialog reads the current profile too.
  QString selected;
  v.manager->getFileDialogFilter(GeometricProfilModel::cProfilType, selected);
  EXPECT_FALSE(selected.isEmpty());
}

} // namespace
