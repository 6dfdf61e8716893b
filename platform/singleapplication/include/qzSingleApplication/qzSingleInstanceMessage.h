#pragma once

#include <qzSingleApplication/qzSingleApplicationExport.h>

#include <QString>
#include <QStringList>

namespace qz {

/// The text a second start of the viewer or the hub hands to the running
/// one: Base64 of a Qt data stream (the default version; a 32-bit count and
/// each string as its byte length and UTF-16BE, the same bytes since Qt 4)
/// holding a list of strings. Any thread may call these.
class QZSINGLEAPPLICATION_EXPORT qzSingleInstanceMessage {
public:
  static QString Encode(const QStringList& strings);
  /// The strings read before the data ran out or went wrong: the message
  /// comes from another process, so any text decodes, and never to more
  /// than the data can hold, whatever count it announces.
  static QStringList Decode(const QString& message);
};

} // namespace qz
