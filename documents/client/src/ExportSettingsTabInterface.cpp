#include <TaskCore/ExportSettingsTabInterface.h>

namespace kv::client {

ExportSettingsTabInterface::ExportSettingsTabInterface(kal::qzDMIApplication* application,
                                                       ExportServicesInterface* exportServices,
                                                       QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application), mExportServices(exportServices) {}

ExportSettingsTabInterface::~ExportSettingsTabInterface() = default;

void ExportSettingsTabInterface::clearProfilModels() { mProfilModels.clear(); }

} // namespace kv::client
