#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalFrameUpdater.h>

#include <QElapsedTimer>
#include <QObject>

namespace kv {

class KevranePlugin;

/// Watches the stored tasks for changes made elsewhere: a frame updater of
/// the application that asks for a check (`checkDue`) at most once per
/// period, counted from its construction or the last check, and never while
/// a check is pending. The plug-in is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT AssetChangeWatcher : public QObject, public kal::kalFrameUpdater {
  Q_OBJECT

public:
  /// A period below one second is taken as one second.
  AssetChangeWatcher(KevranePlugin* plugin, int periodSeconds);
  ~AssetChangeWatcher() override;

  int getPeriodSeconds() const { return mPeriodSeconds; }
  bool isCheckPending() const { return mCheckPending; }
  /// The check asked for has ended; the next period starts now.
  void onCheckDone();

  void onFrameUpdate() override;
  /// Drops the pending check; the period starts again.
  void cancelTreatment() override;

signals:
  void checkDue();

private:
  int mPeriodSeconds;
  QElapsedTimer mSinceLastCheck;
  bool mCheckPending = false;
};

} // namespace kv
