/*
 * Shows a button that appears when the log has gained warnings or errors or a server connection is
 * lost, with a menu to open the log and clear the counts. The widget puts itself in the logger's
 * handler chain: onLogLine runs on whichever thread logs and queues an increment to the widget's
 * own thread. A change of a count or of the status then ends in refresh, which works out
 * visibility, icon and tooltip from scratch.
 */
#include <LumerisPlugin/ApplicationStatusWidget.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

namespace kv::client {

ApplicationStatusWidget::ApplicationStatusWidget(kal::qzDMIApplication*, QWidget* parent)
    : QPushButton(parent) {
  if (qz::qzLog* log = qz::qzLog::editPtr())
    log->exchangeCustomHandler({&ApplicationStatusWidget::onLogLine, this}, mPreviousHandler);
  setProperty("class", QStringLiteral("iconButton"));
  setMinimumSize(24, 24);
  setIconSize(QSize(24, 24));
  refresh();
}

ApplicationStatusWidget::~ApplicationStatusWidget() {
  // Under the logger's lock: no handler call is running once this returns.
  // A handler installed since stays.
  if (qz::qzLog* log = qz::qzLog::editPtr())
    log->restoreCustomHandler({&ApplicationStatusWidget::onLogLine, this}, mPreviousHandler);
}

// Any thread, under the logger's lock: only posts, then passes the line on.
// Logging or touching the widget here would deadlock or race with the GUI
// thread.
void ApplicationStatusWidget::onLogLine(const std::string& message, qz::qzLogType type,
                                        const std::string& qualifier, void* userData) {
  auto* widget = static_cast<ApplicationStatusWidget*>(userData);
  // Lines of other types raise no count but are still passed on below. The queued call runs later
  // in the widget's thread, so the logging thread never touches the counters.
  if (type == qz::WARNING)
    QMetaObject::invokeMethod(widget, "incrementWarningCount", Qt::QueuedConnection);
  else if (type == qz::CRITICAL)
    QMetaObject::invokeMethod(widget, "incrementErrorCount", Qt::QueuedConnection);
  const qz::qzLog::CustomHandler& previous = widget->mPreviousHandler;
  if (previous.function) previous.function(message, type, qualifier, previous.userData);
}

void ApplicationStatusWidget::incrementErrorCount() {
  ++mErrorCount;
  refresh();
}

void ApplicationStatusWidget::incrementWarningCount() {
  ++mWarningCount;
  refresh();
}

void ApplicationStatusWidget::setServersStatus(int pDirectoryStatus) {
  if (pDirectoryStatus == mServersStatus) return;
  mServersStatus = pDirectoryStatus;
  refresh();
}

void ApplicationStatusWidget::clearCounts() {
  mErrorCount = 0;
  mWarningCount = 0;
  refresh();
}

void ApplicationStatusWidget::refresh() {
  // Without a parent the button would show as a window of its own, so it stays hidden.
  if (!parentWidget()) {
    hide();
    return;
  }
  // %1 takes the count and %2 the plural ending: 1 gives "Log contains 1 new error." and 3 gives
  // "Log contains 3 new errors."
  const auto counted = [](const char* text, int count) {
    return QCoreApplication::translate("", text).arg(count).arg(count >= 2 ? QStringLiteral("s")
                                                                           : QString());
  };
  QString toolTip;
  QString icon;
  // The order is the priority: a lost connection hides the counts, and errors hide warnings. With
  // status 0, 2 errors and 5 warnings, the tooltip speaks of the 2 errors. A status other than 0,
  // 1 or 2 leaves the icon empty, so the button is hidden whatever the counts.
  if (mServersStatus == 2) {
    toolTip = QCoreApplication::translate(
        "", "Connection with 3D Trivo Lumeris server was irremediably lost! Save your work!");
    icon = QStringLiteral(":/icons/icons/application_critical.png");
  } else if (mServersStatus == 1) {
    toolTip = QCoreApplication::translate(
        "", "Connection with the directory was lost ! Save your work !");
    icon = QStringLiteral(":/icons/icons/application_network.png");
  } else if (mServersStatus == 0 && mErrorCount > 0) {
    toolTip = counted("Log contains %1 new error%2.", mErrorCount);
    icon = QStringLiteral(":/icons/icons/application_error.png");
  } else if (mServersStatus == 0 && mWarningCount > 0) {
    toolTip = counted("Log contains %1 new warning%2.", mWarningCount);
    icon = QStringLiteral(":/icons/icons/application_warning.png");
  }
  setVisible(!icon.isEmpty());
  setToolTip(toolTip);
  setIcon(icon.isEmpty() ? QIcon() : QIcon(icon));
}

QStringList ApplicationStatusWidget::menuEntries() const {
  QStringList entries{QStringLiteral("Open log file")};
  if (mErrorCount > 0 || mWarningCount > 0) entries << QStringLiteral("Clear log");
  return entries;
}

QUrl ApplicationStatusWidget::logFileUrl() {
  const qz::qzLog* log = qz::qzLog::editPtr();
  return QUrl::fromLocalFile(log ? QString::fromStdString(log->getCurrentLogFileNameUtf8())
                                 : QString());
}

void ApplicationStatusWidget::mousePressEvent(QMouseEvent* event) {
  QMenu menu;
  const QStringList entries = menuEntries();
  QAction* open = menu.addAction(entries.front());
  menu.addSeparator();
  // menuEntries gives the clear entry only when there is something to clear; with one entry,
  // back() would be the open entry again.
  QAction* clear = entries.size() > 1 ? menu.addAction(entries.back()) : nullptr;
  const QSize size = menu.sizeHint();
  const QPoint at = event->globalPos();
  // The menu opens above and to the left of the pointer: a 120 by 60 menu and a click at (500,
  // 400) put its corner at (380, 331). exec returns null when the menu is dismissed, and clear may
  // be null too, hence the test of chosen below.
  QAction* chosen = menu.exec(QPoint(at.x() - size.width(), at.y() - (size.height() + 9)));
  if (chosen == open)
    QDesktopServices::openUrl(logFileUrl());
  else if (chosen && chosen == clear)
    clearCounts();
  QPushButton::mousePressEvent(event);
}

} // namespace kv::client
