#include <KalViewer/SingleInstanceMessage.h>

#include <qzSingleApplication/qzSingleInstanceMessage.h>

namespace kal {

// The viewer and the hub speak one form.
QString SingleInstanceMessage::Encode(const QStringList& arguments) {
  return qz::qzSingleInstanceMessage::Encode(arguments);
}

QStringList SingleInstanceMessage::Decode(const QString& message) { return qz::qzSingleInstanceMessage::Decode(message); }

} // namespace kal
