#pragma once

#include <KalViewer/KalViewerExport.h>

#include <QFile>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QTimer;

namespace kal {

class kalAction;
class qzDMIApplication;

/// The running viewer: owns the built-in actions, drives the frames with a
/// 15 ms timer (2000 ms while any low-frequency request is pending), and
/// hands the messages of a second start to the GUI plug-in. With a frame log
/// (`setFrameLog`; `launch` gives the file that the setting "frameLog"
/// names), each frame tick appends one line to it: the wall-clock time at
/// the tick's end in milliseconds since the epoch and the milliseconds the
/// tick took, so that an operator can read the frame rate and when the
/// first frames came. One at a time (`Get`); the application is not owned.
/// GUI thread only.
class KALVIEWER_EXPORT ViewerApp : public QObject {
  Q_OBJECT
public:
  static constexpr int kFramePeriodMs = 15;
  static constexpr int kLowFramePeriodMs = 2000;

  explicit ViewerApp(qzDMIApplication* application);
  ~ViewerApp() override;

  static ViewerApp& Get() { return *msInstance; }
  qzDMIApplication* getDMIApplication() const { return mApplication; }

  void createActions();
  /// Registers the action with the kernel; the viewer application owns it.
  void addAction(kalAction* action);
  void destroyActions();
  const std::vector<kalAction*>& getActions() const { return mActions; }

  /// The file that the frame ticks append to from the next
  /// `startApplication` on (opened then, a warning logged when it cannot
  /// be); empty for none, the default.
  void setFrameLog(const QString& path) { mFrameLogPath = path; }
  void startApplication();
  void stopApplication();
  void setUpdateEngineEnabled(bool enabled);
  /// Requests nest: as many releases as requests restore the normal period.
  void setLowUpdateEngineFrequency(bool enabled);
  bool parseCommandLine(int, char**) { return false; }
  void clearViewerApp();

  const QTimer& getFrameTimer() const { return *mTimer; }
  int getLowFrequencyRequests() const { return mLowFrequencyRequests; }

public Q_SLOTS:
  void parseMessage(const QString& pMessage);
  void cancel();

protected Q_SLOTS:
  void onEngineUpdate();

protected:
  void updateApplication();

private:
  static ViewerApp* msInstance;

  std::vector<kalAction*> mActions;
  qzDMIApplication* mApplication;
  std::unique_ptr<QTimer> mTimer;
  int mLowFrequencyRequests = 0;
  bool mEngineFailureShown = false;
  QString mFrameLogPath;
  QFile mFrameLog;
};

} // namespace kal
