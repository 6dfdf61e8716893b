#include <LumerisPlugin/ExportActions.h>

namespace kv::client {

QuickExportAction::QuickExportAction(kal::qzDMIApplication* application)
    : CommandAction("quickexportaction", "Quick export", ManagerOf(application), ":/icons/icons/export.png", true) {}

ScreenshotAction::ScreenshotAction(kal::qzDMIApplication* application)
    : CommandAction("ScreenshotAction", "Do a HD screenshot", ManagerOf(application)) {
  setCheckable(true);
}

} // namespace kv::client
