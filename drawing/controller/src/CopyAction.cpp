/*
 * Puts the primitives last given to setData() on the system clipboard as JSON, under the sketch's
 * own MIME type.
 */
#include <Drawing/CopyAction.h>

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QMimeData>

namespace kv::drawing::controller {

namespace {
// Serves both as the action's name and as its translation context.
constexpr char kName[] = "DrawingCopyAction";
}

CopyAction::CopyAction(kal::kalActionManager* manager)
    : kal::kalAction(QString::fromLatin1(kName), QCoreApplication::translate(kName, "Copy"), manager) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/copy.png")));
  connect(this, &QAction::triggered, this, &CopyAction::onTriggered);
}

CopyAction::~CopyAction() = default;

void CopyAction::setData(const QVariantList& primitives) { mPrimitives = primitives; }

void CopyAction::onTriggered() {
  QByteArray text;
  // Converting comes before the clipboard is touched, so a failure leaves the earlier contents
  // there.
  if (!qz::json::Json2Qt::Convert(mPrimitives, text, false)) {
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "Sketch copy: the primitives could not be written as JSON; the clipboard is unchanged";
    return;
  }
  auto* data = new QMimeData();
  // This is the one format set; a program that asks for plain text or an image finds none.
  data->setData(QString::fromLatin1(kMimeType), text);
  QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);  // takes ownership
}

} // namespace kv::drawing::controller
