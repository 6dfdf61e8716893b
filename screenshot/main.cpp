// The screenshot program: started by the plug-in with a job file as its one
// argument (otherwise it asks for one), it turns the job's tiles into the
// image file and answers a ScreenshotExitCode.
#include <Screenshot/ScreenshotLibraries.h>
#include <Screenshot/ScreenshotProgram.h>
#include <Screenshot/ScreenshotUserDialogs.h>

#include <qzSystem/qzDirUtils.h>

#include <QApplication>
#include <QStringList>

#include <string>

int main(int argc, char** argv) {
  // Qt's plug-ins (image writers among them) are also looked for in the
  // program's folder. The default paths stay: without them Qt finds no
  // platform plug-in and aborts.
  std::string folder;
  if (qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(folder))
    QCoreApplication::addLibraryPath(QString::fromStdString(folder));
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
  // The application sees only the program's name: a job path that looks
  // like a Qt option stays the job's.
  int appArgc = 1;
  char* appArgv[] = {argv[0], nullptr};
  QApplication application(appArgc, appArgv);
  int status = 0;
  {
    ScreenshotLibraries libraries;
    ScreenshotUserDialogs dialogs;
    status = ScreenshotProgram(dialogs).run(arguments);
  }
  return status;
}
