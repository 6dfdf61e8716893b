#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

#include <QString>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// "OpenAction" (CTRL+O): clears the file of "OpenSessionAction" and
/// triggers it, so the user is asked for the file to open. GUI thread only.
class LUMERISPLUGIN_EXPORT OpenAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit OpenAction(kal::qzDMIApplication* application);
  ~OpenAction() override;

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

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

/// "NewAction" (CTRL+N): asks whether to save the current session (with
/// itself as the action to carry on after a save), and on No makes the
/// consultation task active, forgets the session file, empties the user
/// session and starts it anew, unmodified. GUI thread only.
class LUMERISPLUGIN_EXPORT NewAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit NewAction(kal::qzDMIApplication* application);
  ~NewAction() override;

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
