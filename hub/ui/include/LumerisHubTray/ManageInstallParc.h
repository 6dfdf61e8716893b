#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

namespace Ui {
class ManageInstallParc;
}

namespace kv {

class ConnectionHandler;
class HubController;

/// The pass-phrase dialog of a packed build: a translucent overlay over
/// the general window that asks for the pass phrase of the file given by
/// `setFilePath` and hands both to the connection handler. Shown, it gives
/// the phrase's field the keyboard focus; Return there installs. A refusal
/// shows at once in its error line; a failed installation shows the dialog again
/// with the handler's text, for the same file. The pass phrase lives only
/// in the line edit (password mode) and is emptied after every attempt and
/// on close; it is never logged. GUI thread only; the handler (not owned)
/// outlives it; owned by the manage page. The controller, which the pages'
/// constructors share, is not needed here.
class LUMERISHUBTRAY_EXPORT ManageInstallParc : public QWidget {
  Q_OBJECT
public:
  ManageInstallParc(HubController* controller, ConnectionHandler* handler, QWidget* parent);
  ~ManageInstallParc() override;

  /// The file to install; clears the error line.
  void setFilePath(const QString& path);
  const QString& filePath() const { return mFilePath; }

Q_SIGNALS:
  void startWait(int waitId, const QString& message, bool withProgress, bool showCancelButton);
  void stopWait();

public Q_SLOTS:
  void on_installButton_clicked();
  void on_closeButton_clicked();
  void onEndProcessing(const QString& errorMsg);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void setError(const QString& message);
  void forgetPassPhrase();

  std::unique_ptr<Ui::ManageInstallParc> mUi;
  ConnectionHandler* mHandler;
  QString mFilePath;
};

} // namespace kv
