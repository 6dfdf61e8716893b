#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

class QLabel;

namespace kv {

/// The manage page of the general frame (local builds), so far its error
/// line and the signals the frame relays; its lists, build actions and
/// dialogs join later. GUI thread only; owned by the general frame.
class LUMERISHUBTRAY_EXPORT ManageView : public QWidget {
  Q_OBJECT
public:
  explicit ManageView(QWidget* parent);
  ~ManageView() override;

  QString errorMessage() const;
  /// The pass-phrase dialog for a packed build joins later: until then the
  /// request is logged and dropped.
  void showInstallDialog(const QString& fileName);

Q_SIGNALS:
  void selectedProjectId(const QString& projectId, bool isUserAction);
  void startWait(int waitId, const QString& message, bool withProgress, bool showCancelButton);
  void stopWait();

public Q_SLOTS:
  void onProjectChanged(const QString& projectId, bool isUserAction);
  void onShowManageError(const QString& message);

private:
  QLabel* mErrorLabel;
};

} // namespace kv
