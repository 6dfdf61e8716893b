#include "ExportFile.h"

#include <AppWidgetKit/WholeWrite.h>
#include <TaskCore/GuiServicesInterface.h>

#include "TaskLog.h"

#include <QCoreApplication>
#include <QFile>

namespace kv::client::exportfile {

namespace {

void ShowStatus(GuiServicesInterface* statuses, const char* text) {
  if (statuses) statuses->showStatusMessage(QCoreApplication::translate("kvExportTabWidget", text), 0);
}

} // namespace

bool Write(const QString& path, const QByteArray& text, GuiServicesInterface* statuses) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    tasklog::Line(qz::WARNING) << "Cannot open '" << path.toUtf8().constData() << "' for writing";
    ShowStatus(statuses, QT_TRANSLATE_NOOP("kvExportTabWidget", "Unable to create result file"));
    return false;
  }
  const bool whole = WriteWhole(file, text) && file.flush();
  file.close();
  if (!whole || file.error() != QFileDevice::NoError) {
    tasklog::Line(qz::WARNING) << "Cannot write '" << path.toUtf8().constData() << "'";
    ShowStatus(statuses, QT_TRANSLATE_NOOP("kvExportTabWidget", "Unable to write result file"));
    return false;
  }
  return true;
}

} // namespace kv::client::exportfile
