#pragma once

#include <KalViewer/KalViewerExport.h>

#include <QString>
#include <QStringList>

namespace kal {

/// The text a second start hands to the running viewer (and the hub to the
/// running hub): Base64 of a Qt 4.8 data stream holding a 32-bit count and
/// that many strings.
class KALVIEWER_EXPORT SingleInstanceMessage {
public:
  static QString Encode(const QStringList& arguments);
  /// The strings read before the data ran out; at most what the data can
  /// hold, whatever count it announces.
  static QStringList Decode(const QString& message);
};

} // namespace kal
