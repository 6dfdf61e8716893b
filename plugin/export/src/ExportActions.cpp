#include <LumerisPlugin/ExportActions.h>

namespace kv::client {

QuickExportAction::QuickExportAction(kal::qzDMIApplication* application)
    : CommandAction("quickexportaction", "Quick export", ManagerOf(application), ":/icons/icons/export.png", true) {}

} // namespace kv::client
