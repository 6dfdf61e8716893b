#pragma once

#include <QString>

/// What the program asks of the user when it was started without a job
/// file: the file dialog and, at the end, the confirmation. Tests replace
/// it. GUI thread, with the application object alive.
class ScreenshotUserDialogs {
public:
  virtual ~ScreenshotUserDialogs();

  /// The job file chosen in a file dialog on the program's folder; empty
  /// when cancelled.
  virtual QString askJobFile();
  /// Tells the user that the screenshot was saved.
  virtual void confirmSaved();
};
