#pragma once

#include <LumerisPlugin/CommandAction.h>

namespace kv::client {

/// "quickexportaction": its icon through the state visualisation.
class LUMERISPLUGIN_EXPORT QuickExportAction : public CommandAction {
  Q_OBJECT
public:
  explicit QuickExportAction(kal::qzDMIApplication* application);
};

/// "ScreenshotAction": checkable while a screenshot runs. The render side
/// cancels a screenshot that cannot complete through requestCancel, from
/// inside a frame; the action then ends it from the event loop. GUI thread.
class LUMERISPLUGIN_EXPORT ScreenshotAction : public CommandAction {
  Q_OBJECT
public:
  explicit ScreenshotAction(kal::qzDMIApplication* application);

  /// Marks the running screenshot cancelled and queues onScreenshotCanceled.
  void requestCancel();
  bool isCancelRequested() const { return mCancelRequested; }

signals:
  void screenshotCanceled();

private slots:
  /// Unchecks the action and tells the listeners; the mark is cleared.
  void onScreenshotCanceled();

private:
  bool mCancelRequested = false;
};

} // namespace kv::client
