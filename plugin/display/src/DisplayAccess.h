#pragma once

// How the display's passes, analyzer and debug panel reach what they work
// on through the application, and end a screenshot that cannot become
// consistent.

namespace kal {
class qzDMIApplication;
}
namespace qz {
class qzEngineInterface;
}

namespace kv::client {

class KevraneDisplay;
class ScreenshotAction;

/// The application's action "ScreenshotAction", or null.
ScreenshotAction* ScreenshotActionOf(kal::qzDMIApplication* application);

/// Asks the action "ScreenshotAction" to cancel the running screenshot;
/// nothing when the application has no such action.
void CancelScreenshot(kal::qzDMIApplication* application);

/// The plug-in's display when the application's GUI plug-in is the plug-in
/// object, else null.
KevraneDisplay* DisplayOf(kal::qzDMIApplication* application);

/// The engine of the application's DM renderer, or null.
qz::qzEngineInterface* EngineOf(const kal::qzDMIApplication* application);

} // namespace kv::client
