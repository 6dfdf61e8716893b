#include "PostExport.h"

#include <TaskCore/ExportProfilModelInterface.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProcess.h>

#include "TaskLog.h"

#include <string>
#include <vector>

namespace kv::client::postexport {

bool Start(const ExportProfilModelInterface& profile,
           const ExportServicesInterface::ExportFileNames& names) {
  const QString& requested = names.getFilePathRequestedByUser();
  const QString& exported = names.getFilePathToExport();
  // The line is what users see in the log; the program gets the vector.
  const QString line = profile.getFinalCommandLine(requested, exported);
  if (line.isEmpty()) return true;
  const QByteArray lineUtf8 = line.toUtf8();
  qz::qzLogObject(qz::DEBUG, "export", qz::qzLog::editPtr()) << "Start post export "
                                                            << lineUtf8.constData();
  std::string program;
  std::vector<std::string> arguments;
  bool started = profile.getFinalCommand(requested, exported, program, arguments);
  if (started) {
    // As a command line is started: the program made absolute, run in its
    // own folder.
    program = qz::qzDirUtils::GetAbsolutePathUtf8(program);
    std::string folder, file;
    qz::qzDirUtils::SplitFolderFilename(program, folder, file);
    started = qz::qzProcess::StartDetachedUtf8(program, arguments, folder, true);
  }
  if (!started)
    tasklog::Line(qz::WARNING) << "Fail to start post process " << lineUtf8.constData();
  return started;
}

} // namespace kv::client::postexport
