#include "PostExportCommand.h"

#include <TaskCore/ExportProfilModelInterface.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProcess.h>

#include "TaskLog.h"

#include <QFileInfo>

#include <string>
#include <vector>

namespace kv::client {

bool PostExportCommand::Start(const ExportProfilModelInterface& profile,
                              const QString& requestedPath, const QString& writtenPath) {
  // The line as users write it, for the log only: what runs is the vector.
  const QString line = profile.getFinalCommandLine(requestedPath, writtenPath);
  if (line.isEmpty()) return true;
  qz::qzLogObject(qz::DEBUG, "export", qz::qzLog::editPtr())
      << "Start post export " << line.toUtf8().constData();

  std::string program;
  std::vector<std::string> arguments;
  bool started = profile.getFinalCommand(requestedPath, writtenPath, program, arguments);
  if (started) {
    // Run from the program's folder when it names an existing file, as the
    // one-line start does; a program found on the search path inherits ours.
    const std::string absolute = qz::qzDirUtils::GetAbsolutePathUtf8(program);
    std::string folder, file;
    if (QFileInfo(QString::fromStdString(absolute)).isFile())
      qz::qzDirUtils::SplitFolderFilename(absolute, folder, file);
    started = qz::qzProcess::StartDetachedUtf8(program, arguments, folder, true);
  }
  if (!started)
    tasklog::Line(qz::WARNING) << "Fail to start post process " << line.toUtf8().constData();
  return started;
}

} // namespace kv::client
