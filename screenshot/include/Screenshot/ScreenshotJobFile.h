#pragma once

#include <QString>
#include <QVariantMap>

class QIODevice;

/// One screenshot job as the plug-in's screenshot action writes it: a Qt
/// data stream (version 12) holding one map of string to variant. Only the
/// keys below are read; the view and camera keys the action also writes
/// change nothing here. A missing key reads as 0, false or empty.
class ScreenshotJobFile {
public:
  /// The map of a job file; empty when the stream is cut or malformed, when
  /// it names a value type other than numbers, text, byte arrays, lists,
  /// maps, colours and plain geometry, or nests more than 64 levels.
  static QVariantMap readMap(QIODevice& device);
  static ScreenshotJobFile fromMap(const QVariantMap& map);

  unsigned targetWidth = 0;
  unsigned targetHeight = 0;
  /// The colour image's QImage::Format value; checked when assembling.
  unsigned format = 0;
  unsigned tileCount = 0;
  QString outFile;
  bool extractIds = false;
  bool fitWidth = false;
  /// The sketch layer; empty: none.
  QVariantMap sketch;
  /// Resource id to picture bytes, for the sketch layer.
  QVariantMap resources;
};
