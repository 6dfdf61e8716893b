/*
 * Exports the metadata of one object group when triggered. setData stores the group, and the
 * trigger wraps it in a single export item and passes it to the export service with the current
 * metadata profile.
 */
#include <TaskCore/MetadataExportAction.h>

#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/ServicesInterface.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

MetadataExportAction::MetadataExportAction(ServicesInterface* services,
                                           kal::kalActionManager* manager)
    : kalAction(QStringLiteral("MetadataExportAction"),
                QCoreApplication::translate("MetadataExportAction", "Export metadata"), manager),
      mServices(services) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/metadata.png")));
  connect(this, &QAction::triggered, this, &MetadataExportAction::onTriggered);
}

MetadataExportAction::~MetadataExportAction() = default;

void MetadataExportAction::setData(const ObjectGroupModel* group) { mGroup = group; }

void MetadataExportAction::onTriggered() {
  ExportServicesInterface* exports = mServices ? mServices->mExportServices : nullptr;
  if (!exports) return;
  // Looked up at trigger time, so the profile in force at the click applies; without one nothing
  // is exported.
  const ExportProfilModelInterface* profile = exports->getCurrentMetadataProfil();
  if (!profile) return;
  ExportServicesInterface::tExportItem item;
  item.mContent = mGroup.data();
  // The metadata profile goes in the third argument, and the second, where the geometry export
  // puts its own profile, stays null.
  exports->exportItems({item}, nullptr, profile, false, nullptr, nullptr);
}

} // namespace kv::client
