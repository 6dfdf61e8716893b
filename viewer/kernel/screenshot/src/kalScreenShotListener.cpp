/*
 * Serialises a screenshot's size, format, output path and tile count into one file in the job
 * folder; the returned path doubles as the success signal.
 */
#include <KalKernel/kalScreenShotListener.h>

#include <qzSystem/qzLogObject.h>

#include <QDataStream>
#include <QFile>
#include <QString>

namespace kal {

kalScreenShotListener::~kalScreenShotListener() = default;

std::string kalScreenShotListener::buildCaptureResultFileUtf8(const std::string& jobFolder, unsigned width,
                                                              unsigned height, unsigned imageFormat,
                                                              unsigned tileCount, bool /*extractIds*/,
                                                              const std::string& outputPath) {
  // Plain concatenation, so jobFolder has to end with its separator.
  const std::string path = jobFolder + "res.conv";
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    qz::qzLogObject(qz::CRITICAL, "Screenshot", qz::qzLog::editPtr())
        << "cannot open the capture result file \"" << path << "\": " << file.errorString().toStdString();
    return std::string();
  }
  QDataStream stream(&file);
  // Pinned so that the byte layout does not follow the Qt version of the build.
  stream.setVersion(QDataStream::Qt_4_8);
  stream << qint32(width) << qint32(height) << qint32(imageFormat) << QString::fromStdString(outputPath)
         << qint32(tileCount);
  // Flushing here brings out write errors, such as a full disk, while they can still be recorded;
  // close() ignores them.
  const bool written = stream.status() == QDataStream::Ok && file.flush();
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    qz::qzLogObject(qz::CRITICAL, "Screenshot", qz::qzLog::editPtr())
        << "cannot write the capture result file \"" << path << "\": " << file.errorString().toStdString();
    // Removed after logging, since remove() can replace the error text.
    file.remove();
    return std::string();
  }
  return path;
}

} // namespace kal
