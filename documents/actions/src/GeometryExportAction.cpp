/*
 * Exports the geometry of a stored list of items when the action is triggered. setData keeps the
 * items and a flag, and the trigger hands both to the export service with the geometric profile
 * current at that moment.
 */
#include <TaskCore/GeometryExportAction.h>

#include <TaskCore/ServicesInterface.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

GeometryExportAction::GeometryExportAction(ServicesInterface* services,
                                           kal::kalActionManager* manager)
    : kalAction(QStringLiteral("GeometryExportAction"),
                QCoreApplication::translate("GeometryExportAction", "Export geometry"), manager),
      mServices(services) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/triangle.png")));
  connect(this, &QAction::triggered, this, &GeometryExportAction::onTriggered);
}

GeometryExportAction::~GeometryExportAction() = default;

void GeometryExportAction::setData(const std::vector<ExportServicesInterface::tExportItem>& items,
                                   bool flag) {
  // Replaces the former list; an empty one turns the trigger into a no-op.
  mItems = items;
  mFlag = flag;
}

void GeometryExportAction::onTriggered() {
  ExportServicesInterface* exports = mServices ? mServices->mExportServices : nullptr;
  if (!exports || mItems.empty()) return;
  // Read at each trigger, so a profile changed after setData still counts.
  const ExportProfilModelInterface* profile = exports->getCurrentGeometricProfil();
  if (!profile) return;
  exports->exportItems(mItems, profile, nullptr, mFlag, nullptr, nullptr);
}

} // namespace kv::client
