#pragma once

#include <KalViewer/KalViewerExport.h>

#include <QString>
#include <QStringList>

namespace kal {

/// The text a second start hands to the running viewer: the form of
/// qz::qzSingleInstanceMessage, which the hub speaks too.
class KALVIEWER_EXPORT SingleInstanceMessage {
public:
  static QString Encode(const QStringList& arguments);
  /// The strings read before the data ran out; at most what the data can
  /// hold, whatever count it announces.
  static QStringList Decode(const QString& message);
};

} // namespace kal
