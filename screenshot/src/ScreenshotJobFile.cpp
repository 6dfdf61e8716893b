#include <Screenshot/ScreenshotJobFile.h>

#include <QDataStream>
#include <QIODevice>

QVariantMap ScreenshotJobFile::readMap(QIODevice& device) {
  QDataStream in(&device);
  // The screenshot action writes version 12; at a later version its floats
  // read as an unknown variant type and the whole map is dropped.
  in.setVersion(QDataStream::Qt_4_8);
  QVariantMap map;
  in >> map;
  if (in.status() != QDataStream::Ok) map.clear();
  return map;
}

ScreenshotJobFile ScreenshotJobFile::fromMap(const QVariantMap& map) {
  ScreenshotJobFile job;
  job.targetWidth = map.value(QStringLiteral("targetwidth")).toUInt();
  job.targetHeight = map.value(QStringLiteral("targetheight")).toUInt();
  job.format = map.value(QStringLiteral("format")).toUInt();
  job.tileCount = map.value(QStringLiteral("tilecount")).toUInt();
  job.outFile = map.value(QStringLiteral("outfile")).toString();
  job.extractIds = map.value(QStringLiteral("extractIds")).toBool();
  job.fitWidth = map.value(QStringLiteral("fitwidth")).toBool();
  job.sketch = map.value(QStringLiteral("2dset")).toMap();
  job.resources = map.value(QStringLiteral("resources")).toMap();
  return job;
}
