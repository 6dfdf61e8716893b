#pragma once

#include <QStringList>

#include <string>

class QImage;
class ScreenshotJobFile;
class ScreenshotUserDialogs;

/// The screenshot program's work: reads a job file, assembles its tile
/// files (and its id tiles when asked), draws its sketch layer, writes the
/// image files and removes the job's files. Needs the application object
/// and the libraries (ScreenshotLibraries). GUI thread.
class ScreenshotProgram {
public:
  /// The dialogs are borrowed; they are used only when no job file is given.
  explicit ScreenshotProgram(ScreenshotUserDialogs& dialogs);

  /// Runs one job. `arguments` are the command line without the program's
  /// name: exactly one is the job file; with none or several the user is
  /// asked. Answers a ScreenshotExitCode value.
  int run(const QStringList& arguments);

private:
  /// Writes the image in the format its suffix names; false when any byte
  /// could not be written.
  static bool writeImage(const QImage& image, const QString& path);
  /// The colour image with the sketch layer, written to the output file;
  /// false when it could not be written or drawing threw.
  static bool writeWithSketch(QImage& image, const ScreenshotJobFile& job);
  /// Deletes the job file and its tiles, then the folder when nothing else
  /// is left in it: a folder that also holds the user's files keeps them.
  static void removeJobFiles(const std::string& jobFolder, const std::string& jobFilePath, unsigned tileCount);

  ScreenshotUserDialogs& mDialogs;
};
