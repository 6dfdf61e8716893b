#pragma once

// What the screenshot passes share: ending a screenshot that cannot become
// consistent, and reaching the display they render for.

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class KevraneDisplay;

/// Asks the action "ScreenshotAction" to cancel the running screenshot;
/// nothing when the application has no such action.
void CancelScreenshot(kal::qzDMIApplication* application);

/// The plug-in's display when the application's GUI plug-in is the plug-in
/// object, else null.
KevraneDisplay* DisplayOf(kal::qzDMIApplication* application);

} // namespace kv::client
