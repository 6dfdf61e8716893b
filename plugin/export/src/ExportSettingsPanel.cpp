/*
 * Builds a settings panel with a tab for each export profile builder that offers one, and feeds
 * those tabs the known profiles. The constructor lays out the empty frame, reaches the export
 * services through the plugin, then pairs each tab with a button that shows it and hides the
 * others. Profiles come in separately, through initializePanelWidgets and the profileAdded signal
 * it connects, and go to every tab. If the plugin, its services or the profile manager is missing,
 * the panel stays an empty frame.
 */
#include <LumerisPlugin/ExportSettingsPanel.h>

#include <LumerisPlugin/KevranePlugin.h>

#include <TaskCore/ExportProfilBuilder.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/ExportSettingsTabInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv::client {

namespace {

QVBoxLayout* BareColumn(QWidget* owner, const char* name) {
  // Passing owner installs the layout on it, so owner must not have a layout yet. These columns
  // are nested, and default style margins would add up at each level.
  auto* layout = new QVBoxLayout(owner);
  layout->setObjectName(QLatin1String(name));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

template <class T> T* Named(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

} // namespace

ExportSettingsPanel::ExportSettingsPanel(kal::qzDMIApplication* application, QSettings& settings,
                                         QWidget* parent, Qt::WindowFlags flags)
    : kal::KalSettingsPanel(application, settings, parent, flags) {
  // Must come before the loop below, which fills mTabLayout and mButtonRow and finds categoryFrame
  // by its object name.
  buildForm();
  setPanelName(QCoreApplication::translate("ExportSettingsPanel", "Export"));
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  ServicesInterface* services = plugin ? plugin->editServicesInterface() : nullptr;
  mExportServices = services ? services->mExportServices : nullptr;
  ExportProfilManager* profiles = manager();
  if (!profiles) return;
  for (const auto& [type, builder] : profiles->getProfilBuilders()) {
    if (!builder) continue;
    ExportSettingsTabInterface* tab =
        builder->createSettingsTab(application, mExportServices, this, {});
    if (!tab) continue;
    mTabLayout->addWidget(tab);
    mTabs.push_back(tab);
    auto* button = new QPushButton(tab->getTabButtonName(),
                                   findChild<QWidget*>(QStringLiteral("categoryFrame")));
    button->setCheckable(true);
    button->setChecked(false);
    // Auto-exclusion works among buttons with the same parent, which is why they are all created
    // under categoryFrame.
    button->setAutoExclusive(true);
    // A string list, because the ~= selectors in buildForm match one entry of a list property.
    button->setProperty("class",
                        QStringList{QStringLiteral("tabButton"), QStringLiteral("textButton")});
    // Stored as QObject* since onTabButtonClicked reads back exactly that type; another pointer
    // type could come back as null and hide every tab.
    button->setProperty("tabwidget", QVariant::fromValue(static_cast<QObject*>(tab)));
    button->setProperty("tabtype", type);
    connect(button, &QPushButton::clicked, this, &ExportSettingsPanel::onTabButtonClicked);
    // The last item of the row is the stretch from buildForm, so count() - 1 puts the button just
    // before it. With only the stretch, count is 1 and the button goes to index 0; the next one
    // goes to index 1, and the buttons stay packed to the left.
    mButtonRow->insertWidget(mButtonRow->count() - 1, button);
    mTabButtons.push_back(button);
  }
  // Runs onTabButtonClicked, which leaves just the first tab visible. It has to follow the loop,
  // because the handler can only hide tabs already in mTabs.
  if (!mTabButtons.empty()) mTabButtons.front()->click();
}

ExportSettingsPanel::~ExportSettingsPanel() {
  // A deleted widget removes itself from its parent, so the base destructor does not delete these
  // a second time.
  for (QPushButton* button : mTabButtons) delete button;
  for (ExportSettingsTabInterface* tab : mTabs) delete tab;
}

void ExportSettingsPanel::buildForm() {
  setObjectName(QStringLiteral("ExportSettingsPanel"));
  setStyleSheet(
      QStringLiteral("QPushButton[class~=\"tabButton\"]{border-bottom-left-radius:0px;"
                     "border-bottom-right-radius:0px;}"
                     "QPushButton[class~=\"tabButton\"]:checked{background-color:#4B6896;}"
                     "#categoryFrame{border-bottom:1px solid #4B6896;}"));
  auto* main = Named<QWidget>(this, "mainFrame");
  BareColumn(this, "verticalLayout")->addWidget(main);
  auto* content = Named<QWidget>(main, "contentFrame");
  BareColumn(main, "verticalLayout_2")->addWidget(content);
  QVBoxLayout* column = BareColumn(content, "verticalLayout_3");
  auto* category = Named<QWidget>(content, "categoryFrame");
  category->setStyleSheet(QStringLiteral("QPushButton{margin-bottom:0px;}"));
  mButtonRow = new QHBoxLayout(category);
  mButtonRow->setObjectName(QStringLiteral("horizontalLayout"));
  mButtonRow->setSpacing(3);
  mButtonRow->setContentsMargins(0, 0, 0, 0);
  mButtonRow->addStretch();
  column->addWidget(category);
  auto* scroll = Named<QScrollArea>(content, "scrollArea");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Created without a parent because setWidget makes the scroll area its owner. Its layout is set
  // before that call, as QScrollArea requires for the content to show.
  auto* tabs = Named<QWidget>(nullptr, "exportSettingsFrame");
  mTabLayout = BareColumn(tabs, "verticalLayout_4");
  scroll->setWidget(tabs);
  column->addWidget(scroll);
}

ExportProfilManager* ExportSettingsPanel::manager() const {
  return mExportServices ? mExportServices->editExportProfilManager() : nullptr;
}

void ExportSettingsPanel::initializePanelWidgets() {
  ExportProfilManager* profiles = manager();
  if (!profiles) return;
  // Run again (a refresh, another build load), the tabs would list every
  // profile a second time.
  for (ExportSettingsTabInterface* tab : mTabs) tab->clearProfilModels();
  for (ExportProfilModelInterface* profile : profiles->getProfilModels())
    for (ExportSettingsTabInterface* tab : mTabs) tab->appendProfilModel(profile);
  // This method runs again on each refresh. Without the unique connection, a profile added after
  // two runs would be appended to every tab twice.
  connect(profiles, &ExportProfilManager::profileAdded, this, &ExportSettingsPanel::onProfileAdded,
          Qt::UniqueConnection);
}

bool ExportSettingsPanel::hasModifications() { return true; }

bool ExportSettingsPanel::applySettings() {
  for (ExportSettingsTabInterface* tab : mTabs) tab->applyModification();
  return false;
}

bool ExportSettingsPanel::hasNonDefaultValues() { return false; }

void ExportSettingsPanel::resetToDefaults() {}

bool ExportSettingsPanel::cancelModifications() { return true; }

void ExportSettingsPanel::refreshWidgetContent() { initializePanelWidgets(); }

void ExportSettingsPanel::onTabButtonClicked() {
  // Null when the slot is called directly instead of by a signal; no tab matches then, and all are
  // hidden.
  const QObject* shown = sender() ? sender()->property("tabwidget").value<QObject*>() : nullptr;
  for (ExportSettingsTabInterface* tab : mTabs) tab->setVisible(tab == shown);
}

void ExportSettingsPanel::onProfileAdded(ExportProfilModelInterface* pProfilModel) {
  for (ExportSettingsTabInterface* tab : mTabs) tab->appendProfilModel(pProfilModel);
}

} // namespace kv::client
