/*
 * Carries one job from its map to the finished image files: the optional id image first, then the
 * colour image, with the sketch drawn over it when there is one. A failing step returns its exit
 * code at once, so the job's files are removed only after the last write has succeeded. Both
 * images go through writeImage, whose answer therefore decides whether the tiles may go.
 */
#include <Screenshot/ScreenshotProgram.h>

#include <Screenshot/ScreenshotExitCode.h>
#include <Screenshot/ScreenshotExtResources.h>
#include <Screenshot/ScreenshotImageAssembler.h>
#include <Screenshot/ScreenshotJobFile.h>
#include <Screenshot/ScreenshotTileFile.h>
#include <Screenshot/ScreenshotUserDialogs.h>

#include <Drawing/DrawingController.h>
#include <Drawing/PrimitiveModel.h>

#include <qzSystem/qzDirUtils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <utility>

ScreenshotProgram::ScreenshotProgram(ScreenshotUserDialogs& dialogs) : mDialogs(dialogs) {}

int ScreenshotProgram::run(const QStringList& arguments) {
  const bool fromDialog = arguments.size() != 1;
  const QString jobPath = fromDialog ? mDialogs.askJobFile() : arguments.front();
  if (jobPath.isEmpty()) return SCREENSHOT_NO_JOB_FILE;
  const std::string jobFolder = QFileInfo(jobPath).absolutePath().toStdString();

  QFile file(jobPath);
  if (!file.open(QIODevice::ReadOnly)) return SCREENSHOT_JOB_NOT_READABLE;
  // A malformed job gives an empty map, hence extractIds false and format 0; assemble refuses that
  // format and the run ends with SCREENSHOT_ASSEMBLY_FAILED.
  const ScreenshotJobFile job = ScreenshotJobFile::fromMap(ScreenshotJobFile::readMap(file));
  file.close();

  if (job.extractIds) {
    // Ids are always assembled as ARGB32, whatever the job's format, and written without the
    // channel swap, so their values stay as the tiles hold them.
    const QImage ids = ScreenshotImageAssembler::assemble(job.targetWidth, job.targetHeight, QImage::Format_ARGB32,
                                                          job.tileCount, jobFolder, "tile.id");
    if (ids.isNull()) return SCREENSHOT_ASSEMBLY_FAILED;
    if (!writeImage(ids, job.outFile + QStringLiteral(".id.png"))) return SCREENSHOT_WRITE_FAILED;
  }

  QImage image = ScreenshotImageAssembler::assemble(job.targetWidth, job.targetHeight, job.format, job.tileCount,
                                                    jobFolder, "tile");
  if (image.isNull()) return SCREENSHOT_ASSEMBLY_FAILED;
  if (job.format == unsigned(QImage::Format_ARGB32)) {
    // Exchanges red and blue: 0xFF112233 becomes 0xFF332211. Images of other formats are written
    // as assembled.
    image = std::move(image).rgbSwapped();
    if (image.isNull()) return SCREENSHOT_WRITE_FAILED;
  }

  const bool written = job.sketch.isEmpty() ? writeImage(image, job.outFile) : writeWithSketch(image, job);
  if (!written) return SCREENSHOT_WRITE_FAILED;

  removeJobFiles(jobFolder, QFileInfo(jobPath).absoluteFilePath().toStdString(), job.tileCount);
  if (fromDialog) mDialogs.confirmSaved();
  return SCREENSHOT_OK;
}

bool ScreenshotProgram::writeImage(const QImage& image, const QString& path) {
  QFile file(path);
  // The suffix picks the format, in lower case: "shot.PNG" gives "png". The writer opens the file
  // itself.
  QImageWriter writer(&file, QFileInfo(path).suffix().toLower().toLatin1());
  if (!writer.write(image)) return false;
  // Qt's writer leaves the last bytes in the file's buffer and ignores the
  // flush's outcome: on a full disk it answers true for a file never
  // written, and the job's tiles would then be removed.
  const bool flushed = file.flush();
  file.close();
  // Read after close, so that an error while closing counts as well.
  return flushed && file.error() == QFileDevice::NoError;
}

bool ScreenshotProgram::writeWithSketch(QImage& image, const ScreenshotJobFile& job) {
  try {
    // These casts keep the value: assemble has already refused sizes above INT_MAX.
    const int width = int(job.targetWidth);
    const int height = int(job.targetHeight);
    // Destroyed in reverse: the model, the controller, the scene.
    QGraphicsScene scene(0, 0, width, height);
    ScreenshotExtResources resources(job.resources);
    kv::drawing::controller::DrawingController controller(&scene, nullptr);
    kv::drawing::model::PrimitiveModel model(nullptr);
    model.fromQVariantMap(job.sketch);
    controller.setModel(&model, &resources);
    controller.setLegendModel(nullptr);
    controller.setResizeMode(job.fitWidth);
    controller.updateSize(QSize(width, height));
    controller.setVisible(true, true);
    controller.setEditable(false);
    scene.clearSelection();

    QPainter painter(&image);
    // Scene and image have the same size, so an 800 x 600 job is drawn at scale 1.
    scene.render(&painter, QRectF(image.rect()), scene.sceneRect(), Qt::KeepAspectRatio);
    const bool saved = writeImage(image, job.outFile);
    painter.end();
    // The model is destroyed before the controller, which therefore gets null pointers first.
    controller.setModel(nullptr, nullptr);
    return saved;
  } catch (...) {
    return false;
  }
}

void ScreenshotProgram::removeJobFiles(const std::string& jobFolder, const std::string& jobFilePath,
                                       unsigned tileCount) {
  qz::qzDirUtils::RemoveFileUtf8(jobFilePath);
  // Every tile was read, so each number below the count names a file.
  for (unsigned i = 0; i < tileCount; ++i)
    for (const char* suffix : {"tile", "tile.id"}) {
      // Id tiles are looked for even when extractIds is false; a count of 1 covers "0.tile" and
      // "0.tile.id".
      const std::string tile = ScreenshotTileFile::pathUtf8(jobFolder, i, suffix);
      if (qz::qzDirUtils::FileExistsUtf8(tile)) qz::qzDirUtils::RemoveFileUtf8(tile);
    }
  // Fails, leaving the folder, while anything else is in it.
  QDir().rmdir(QString::fromStdString(jobFolder));
}
