#include <TaskCore/ExportServicesInterface.h>

namespace kv::client {

ExportServicesInterface::ExportServicesInterface(QObject* parent) : QObject(parent) {}

ExportServicesInterface::~ExportServicesInterface() = default;

} // namespace kv::client
