#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QDialog>

class QLabel;
class QLineEdit;
class QWidget;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The read-only information dialog of the main window's information
/// button: who is signed in and in which teams, the directory and proxy
/// addresses, local or distant geometry, the project and build, and the
/// session file. Filled at the first `showInformation` only; the session
/// file line follows the session from then on. Server texts are shown as
/// plain text. The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT InformationWidget : public QDialog {
  Q_OBJECT

public:
  InformationWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
  ~InformationWidget() override;

  /// Fills the dialog the first time, then runs it modally.
  void showInformation();

  /// "Local" for the data locations 0 and 1, "Distant" otherwise.
  static QString LocationText(int dataLocation);
  /// The build comment, " - ", the generation date (ISO 8601) as
  /// "yyyy-MM-dd", empty when it cannot be read.
  static QString BuildLine(const QString& comment, const QString& generationDate);

public slots:
  void onSessionNameChanged();
  void on_closeButton_clicked();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void fill();
  QLabel* addValue(QWidget* row, const char* name, const char* iconToolTip);

  kal::qzDMIApplication* mApplication;
  bool mFilled = false;
  QLabel* mUserName;
  QWidget* mTeamFrame;
  QWidget* mTeamNames;
  QWidget* mDirectoryFrame;
  QLineEdit* mDirectoryAddress;
  QLineEdit* mDirectoryPort;
  QLineEdit* mHostAddress;
  QLineEdit* mHostPort;
  QLabel* mLocalDistant;
  QLabel* mDmuName;
  QLabel* mProjectId;
  QLabel* mBuildName;
  QLabel* mBuildId;
  QLabel* mSessionFilePath;
};

} // namespace kv::client
