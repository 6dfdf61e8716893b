#include <LumerisPlugin/ExportActions.h>

#include <QTimer>

namespace kv::client {

QuickExportAction::QuickExportAction(kal::qzDMIApplication* application)
    : CommandAction("quickexportaction", "Quick export", ManagerOf(application), ":/icons/icons/export.png", true) {}

ScreenshotAction::ScreenshotAction(kal::qzDMIApplication* application)
    : CommandAction("ScreenshotAction", "Do a HD screenshot", ManagerOf(application)) {
  setCheckable(true);
}

void ScreenshotAction::requestCancel() {
  // Several passes may find the tile inconsistent in one frame: one end.
  if (mCancelRequested) return;
  mCancelRequested = true;
  QTimer::singleShot(0, this, &ScreenshotAction::onScreenshotCanceled);
}

void ScreenshotAction::onScreenshotCanceled() {
  mCancelRequested = false;
  setChecked(false);
  emit screenshotCanceled();
}

} // namespace kv::client
