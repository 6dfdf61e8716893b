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
/// itself as the action to carry on after a save), and on No opens its file,
/// asking for a "*.oo" file when it has none. The chosen file is handed on
/// by `openRequested`. GUI thread only.
class LUMERISPLUGIN_EXPORT OpenSessionAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit OpenSessionAction(kal::qzDMIApplication* application);
  ~OpenSessionAction() override;

  const QString& getSessionFile() const { return mSessionFile; }
  void setSessionFile(const QString& path) { mSessionFile = path; }

signals:
  void openRequested(const QString& pPath);

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
  QString mSessionFile;
};

/// "NewAction" (CTRL+N): asks whether to save the current session (with
/// itself as the action to carry on after a save), and on No starts a new,
/// empty session. GUI thread only.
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
