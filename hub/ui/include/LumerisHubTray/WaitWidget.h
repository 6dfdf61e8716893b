#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

namespace Ui {
class WaitWidget;
}

namespace kv {

class ConnectionHandler;

/// The overlay that covers the main window during a long operation: a
/// message, the loader or the progress bar, and, in "cancelFrame", the hint,
/// CANCEL and the consent question with PROCEED ANYWAY. It follows the
/// handler's progress, slow-start and consent signals itself; the pages
/// start and stop it through the main window. The wait id is the handler
/// state waited for, handed back to `cancelOperation` on CANCEL. GUI thread
/// only; the main window owns it, the handler is not owned.
class LUMERISHUBTRAY_EXPORT WaitWidget : public QWidget {
  Q_OBJECT
public:
  WaitWidget(ConnectionHandler* handler, QWidget* parent);
  ~WaitWidget() override;

  int waitId() const { return mWaitId; }
  /// The bar's progress in percent.
  int progress() const;

public Q_SLOTS:
  void startWait(int waitId, const QString& pMessage, bool pWithProgress, bool pShowCancelButton);
  void stopWait();
  void updateProgress(int pProgress);
  void onServerStartingTooLong();
  void onConnectionRequestUserConsent(const QString& pMessage);
  void onConnectionEndRequestUserConsent();
  void serverStartingFinallyStarted();
  void on_cancelButton_clicked();
  void on_proceedButton_clicked();

private:
  void resetConsent();

  std::unique_ptr<Ui::WaitWidget> mUi;
  ConnectionHandler* mHandler;
  int mWaitId = 0;
};

} // namespace kv
