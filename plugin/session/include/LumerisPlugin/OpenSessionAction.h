#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

#include <QString>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// "OpenSessionAction": asks whether to save the current session (with
/// itself as the action to carry on after a save), takes its pending file
/// whatever the answer, and on No opens it through the main widget, asking
/// for a "*.oo" file when none was pending. After a Yes, the save's
/// follow-up trigger finds no pending file and asks for one. GUI thread
/// only.
class LUMERISPLUGIN_EXPORT OpenSessionAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit OpenSessionAction(kal::qzDMIApplication* application);
  ~OpenSessionAction() override;

  const QString& getSessionFile() const { return mSessionFile; }
  void setSessionFile(const QString& path) { mSessionFile = path; }

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
  QString mSessionFile;
};

} // namespace kv::client
