#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSystem/qzLog.h>

#include <QPushButton>

#include <string>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// An icon button that tells of warnings and errors written to the log
/// since the last reset, or of a lost connection (servers status 1: the
/// directory, 2: the server for good); hidden when there is nothing to
/// tell. Its click menu opens the log file or resets the counts. While it
/// exists it is the logger's custom handler: the handler runs on any
/// writing thread under the logger's lock, only posts the count to the GUI
/// thread and passes every line on to the handler installed before the
/// widget, which the widget gives back at its end; the logger keeps that
/// chain whole when handlers end in another order than the reverse of their
/// start. GUI thread only otherwise.
class LUMERISPLUGIN_EXPORT ApplicationStatusWidget : public QPushButton {
  Q_OBJECT

public:
  /// Without a parent the button stays hidden.
  ApplicationStatusWidget(kal::qzDMIApplication* application, QWidget* parent);
  ~ApplicationStatusWidget() override;

  int getErrorCount() const { return mErrorCount; }
  int getWarningCount() const { return mWarningCount; }
  int getServersStatus() const { return mServersStatus; }
  /// The entries of the click menu as it would be built now.
  QStringList menuEntries() const;
  /// Sets both counts to 0 ("Clear log").
  void clearCounts();
  /// The log file as a URL ("Open log file").
  static QUrl logFileUrl();

public slots:
  void incrementErrorCount();
  void incrementWarningCount();
  /// An equal status changes nothing.
  void setServersStatus(int pDirectoryStatus);

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  static void onLogLine(const std::string& message, qz::qzLogType type,
                        const std::string& qualifier, void* userData);
  void refresh();

  int mErrorCount = 0;
  int mWarningCount = 0;
  int mServersStatus = 0;
  qz::qzLog::CustomHandler mPreviousHandler;
};

} // namespace kv::client
