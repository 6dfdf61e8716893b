/*
 * Opens a menu at the cursor that exports a screenshot, geometry or metadata through the plug-in's
 * export services. Whether parts are selected is settled before the menu opens, and it decides
 * both the wording of the entries and what is exported. With a selection, one item carries all
 * selected part instances; otherwise the items come from the layers of the active visibility in
 * the active task's container.
 */
#include <LumerisPlugin/ExportActions.h>

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/Container.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/VisibilityModel.h>

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>

namespace kv::client {

namespace {

// Looks texts up under the fixed context "QuickExportAction", which translation files must use for
// these strings.
QString Translated(const char* text) { return QCoreApplication::translate("QuickExportAction", text); }

} // namespace

QuickExportAction::QuickExportAction(kal::qzDMIApplication* application)
    : CommandAction("quickexportaction", "Quick export", ManagerOf(application), ":/icons/icons/export.png", true),
      mApplication(application) {
  connect(this, &QAction::triggered, this, &QuickExportAction::onTriggered);
}

QuickExportAction::~QuickExportAction() = default;

std::vector<ExportServicesInterface::tExportItem>
QuickExportAction::VisibleItems(const kv::asset::ContainerInterface& container, const QByteArray& visibilityId) {
  std::vector<ExportServicesInterface::tExportItem> items;
  if (const auto* visibility = container.getContent<VisibilityModel>(visibilityId)) {
    for (const QByteArray& id : visibility->getContentList()) {
      const LayerModel* layer = container.getContent<LayerModel>(id);
      // Ids that do not name a layer are passed over: three ids with two layers among them give
      // two items.
      if (!layer) continue;
      ExportServicesInterface::tExportItem item;
      item.mContent = layer;
      items.push_back(item);
    }
  }
  // The list is never empty: without a visibility or any layer it holds one default item, with no
  // layer set.
  if (items.empty()) items.emplace_back();
  return items;
}

QAction* QuickExportAction::chooseEntry(QMenu& menu) { return menu.exec(QCursor::pos()); }

ExportServicesInterface* QuickExportAction::exportServices() const {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  ServicesInterface* services = plugin ? plugin->editServicesInterface() : nullptr;
  return services ? services->mExportServices : nullptr;
}

void QuickExportAction::onTriggered() {
  if (!mApplication || !mApplication->getGuiPlugin()) return;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (!plugin) return;
  const Selection* selection = plugin->getSelection();
  const bool selected = selection && !selection->getPartInstanceIds().isAllEmpty();

  QMenu menu;
  // The menu owns its actions, so the pointer comparisons below are valid only while the menu is
  // alive.
  QAction* screenshot =
      menu.addAction(QIcon(QStringLiteral(":/icons/icons/camera.png")), Translated("Export screenshot"));
  QAction* geometry = menu.addAction(QIcon(QStringLiteral(":/icons/icons/triangle.png")),
                                     selected ? Translated("Export selected geometry")
                                              : Translated("Export visible geometry"));
  QAction* metadata = menu.addAction(QIcon(QStringLiteral(":/icons/icons/metadata.png")),
                                     selected ? Translated("Export selected metadata")
                                              : Translated("Export visible metadata"));
  QAction* chosen = chooseEntry(menu);
  // Null when the user closes the menu without choosing.
  if (!chosen) return;
  ExportServicesInterface* services = exportServices();
  if (!services) return;

  // Handled before any items are built, so a screenshot needs neither a selection nor an active
  // task.
  if (chosen == screenshot) {
    services->exportImage(ExportServicesInterface::tImageExportItem(), services->getCurrentImageProfil(), true);
    return;
  }
  if (chosen != geometry && chosen != metadata) return;
  std::vector<ExportServicesInterface::tExportItem> items;
  if (selected) {
    items.emplace_back();
    items.back().mPartInstances = selection->getPartInstanceIds();
  } else {
    Context* context = plugin->editContext();
    Session* session = plugin->editSession();
    // Only needed without a selection; a missing context, session or container then ends the
    // export silently.
    const kv::asset::ContainerInterface* container =
        context && session ? session->getContainer(context->getActiveTaskId()) : nullptr;
    if (!container) return;
    items = VisibleItems(*container, context->getActiveVisibilityId());
  }
  // The profile passed tells the two exports apart: geometry leaves the metadata profile null, and
  // metadata leaves the geometry profile null.
  if (chosen == geometry)
    services->exportItems(items, services->getCurrentGeometricProfil(), nullptr, true, nullptr, nullptr);
  else
    services->exportItems(items, nullptr, services->getCurrentMetadataProfil(), false, nullptr, nullptr);
}

} // namespace kv::client
