/*
 * Turns the clipboard into primitive definitions and hands them to a CreateAction. definitionsFrom
 * picks one format and builds the definitions; onTriggered passes them on with the model and undo
 * flag stored by setData, which therefore has to be called before the action is triggered. Pasted
 * images also leave their PNG bytes in the controller's external resources, and the definition
 * refers to them by id.
 */
#include <Drawing/PasteAction.h>

#include <Drawing/CopyAction.h>
#include <Drawing/CreateAction.h>
#include <Drawing/DrawingController.h>
#include <Drawing/ExternalResourcesInterface.h>
#include <Drawing/ImageResourceId.h>
#include <Drawing/PrimitiveImage.h>
#include <Drawing/PrimitiveText.h>

#include <JsonQtKit/Json2Qt.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPixmap>

namespace kv::drawing::controller {

namespace {
constexpr char kName[] = "DrawingPasteAction";

QList<QVariantMap> sketchPrimitives(const QByteArray& bytes) {
  QList<QVariantMap> definitions;
  QVariantList list;
  // Empty or unparseable bytes give an empty list, not an error.
  if (bytes.isEmpty() || !qz::json::Json2Qt::Convert(bytes.constData(), bytes.size(), list)) return definitions;
  // An element that is no object becomes an empty map, which the model
  // refuses to add.
  for (const QVariant& element : std::as_const(list)) definitions.append(element.toMap());
  return definitions;
}

QPixmap pixmapOf(const QVariant& image) {
  if (image.canConvert<QPixmap>()) return image.value<QPixmap>();
  if (image.canConvert<QImage>()) return QPixmap::fromImage(image.value<QImage>());
  return QPixmap();
}

QVariantMap pastedImage(const QMimeData& data, ExternalResourcesInterface& resources) {
  const QPixmap pixmap = pixmapOf(data.imageData());
  // The id comes from the picture itself, so pasting the same picture again finds the same id.
  const QByteArray id = ImageResourceId::fromPixmap(pixmap);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  pixmap.toImage().save(&buffer, "png");
  resources.addResource(id, png);  // an id it holds already keeps its bytes
  model::PrimitiveImage image;
  image.setResourceId(id);
  QVariantMap map;
  image.toQVariantMap(map);
  return map;
}

// HTML on the clipboard is not taken as such (it may come from anywhere):
// its plain text is shown as written, characters and line breaks included.
QVariantMap pastedText(const QMimeData& data, DrawingController* controller) {
  model::PrimitiveText text;
  const bool rich = data.hasHtml();
  text.setIsRichText(rich);
  const QString plain = data.text();
  // Escaping has to come before the line breaks are inserted, or the inserted tags would be
  // escaped too and appear as characters.
  text.setHtml(rich ? plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")) : plain);
  // With a width of 512 this runs from x -256 to 256, centred on the origin horizontally.
  text.setPos(QPointF(-256, -128));
  text.setWidth(512);
  QVariantMap map;
  text.toQVariantMap(map);
  map.insert(QStringLiteral("parameters"), controller ? controller->parameters() : QVariantMap());
  return map;
}
} // namespace

PasteAction::PasteAction(kal::kalActionManager* manager)
    : kal::kalAction(QString::fromLatin1(kName), QCoreApplication::translate(kName, "Paste"), manager) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/paste.png")));
  connect(this, &QAction::triggered, this, &PasteAction::onTriggered);
}

PasteAction::~PasteAction() = default;

void PasteAction::setData(model::PrimitiveModel* model, DrawingController* controller, bool undoable) {
  mModel = model;
  mController = controller;
  mUndoable = undoable;
}

QList<QVariantMap> PasteAction::definitionsFrom(const QMimeData& data, DrawingController* controller) {
  const QString sketchFormat = QString::fromLatin1(CopyAction::kMimeType);
  // The order sets the preference: sketch data, then image, then text. The first format found
  // decides alone, so an image without a resource store gives nothing even if text is there as
  // well.
  if (data.hasFormat(sketchFormat)) return sketchPrimitives(data.data(sketchFormat));
  if (data.hasImage()) {
    ExternalResourcesInterface* resources = controller ? controller->editExternalResources() : nullptr;
    if (!resources) return {};
    return {pastedImage(data, *resources)};
  }
  if (data.hasHtml() || data.hasText()) return {pastedText(data, controller)};
  return {};
}

void PasteAction::onTriggered() {
  const QMimeData* clipboard = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  const QList<QVariantMap> definitions = clipboard ? definitionsFrom(*clipboard, mController) : QList<QVariantMap>();
  // The local action needs its data before activate, and is activated even with an empty list.
  CreateAction create(getActionManager());
  create.setData(mModel, definitions, mUndoable);
  create.activate(QAction::Trigger);
}

} // namespace kv::drawing::controller
