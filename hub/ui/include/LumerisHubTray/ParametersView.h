#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

class QLabel;

namespace kv {

/// The parameters page (PROFILE) of the general frame, so far its error line
/// and the wait signals the frame relays; the account's options join later.
/// GUI thread only; owned by the general frame.
class LUMERISHUBTRAY_EXPORT ParametersView : public QWidget {
  Q_OBJECT
public:
  explicit ParametersView(QWidget* parent);
  ~ParametersView() override;

  QString errorMessage() const;

Q_SIGNALS:
  void startWait(int waitId, const QString& message, bool withProgress, bool showCancelButton);
  void stopWait();

public Q_SLOTS:
  void showErrorMessage(const QString& message);

private:
  QLabel* mErrorLabel;
};

} // namespace kv
