#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

class QLabel;

namespace kv {

class ConnectionHandler;

/// The login page of the main window. So far it holds its error line
/// (`errorLabel`, hidden while empty); the directory entries and the local
/// entry join later. GUI thread only; owned by the main window.
class LUMERISHUBTRAY_EXPORT Login : public QWidget {
  Q_OBJECT
public:
  Login(ConnectionHandler* handler, QWidget* parent);
  ~Login() override;

  QString errorMessage() const;

public Q_SLOTS:
  void showErrorMessage(const QString& message);

private:
  ConnectionHandler* mHandler;
  QLabel* mErrorLabel;
};

} // namespace kv
