/*
 * Gives metadata rows their common behaviour: painting the highlight mark, a diagnostic tool tip
 * and the context menu. contextMenuEvent builds a RowMenu from the current key and value, runs it,
 * and passes the chosen action to applyMenuChoice. That method works from the RowMenu rather than
 * the row's fields, so both steps refer to the same value.
 */
#include <LumerisPlugin/MetadataWidgetBase.h>

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/IdCardFavourites.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataValueText.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/AttributesDictionnaryInterface.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QStyle>
#include <QStyleOption>

namespace kv::client {

namespace {

/// The description of a key, or the dictionary's empty one.
const AttributesDictionnaryInterface::AttributeInfo& Describe(const AttributesDictionnaryInterface* dictionary,
                                                              const QString& key) {
  // Static because a reference to it is returned. It also spares callers a null check when there
  // is no dictionary.
  static const AttributesDictionnaryInterface::AttributeInfo unknown;
  return dictionary ? dictionary->getAttributeInfo(key) : unknown;
}

} // namespace

// Diagnostic mode is read once, here; a null application counts as off.
MetadataWidgetBase::MetadataWidgetBase(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : MetadataIdWidget(parent, flags), mApplication(application),
      mIsDiagMode(application && application->isDiagModeEnable()) {}

MetadataWidgetBase::~MetadataWidgetBase() = default;

void MetadataWidgetBase::reset() { MetadataIdWidget::reset(); }

// Outside diagnostic mode the result is a null string. Otherwise it is the nested path, a slash
// and the type's name: a path "A/B" gives "A/B/" followed by that name.
QString MetadataWidgetBase::diagnosticToolTip(const IdCardRowNeighbours& neighbours, const QString& key) const {
  if (!mIsDiagMode) return QString();
  const AttributesDictionnaryInterface::AttributeInfo& info = Describe(neighbours.dictionary, key);
  return QString::fromStdString(info.mNestedPath) + QLatin1Char('/') +
         AttributesDictionnaryInterface::AttributeTypeToString(static_cast<qz::qzVariant::Type>(info.mType));
}

// The menu texts double as identifiers: buildContextMenu creates actions with them and
// applyMenuChoice compares against them, so both must call the same functions and the texts must
// stay distinct.
QString MetadataWidgetBase::addFavouriteText() { return QCoreApplication::translate("", "Add favorite field"); }

QString MetadataWidgetBase::removeFavouriteText() {
  return QCoreApplication::translate("", "Remove favorite field");
}

QString MetadataWidgetBase::copyText() { return QCoreApplication::translate("IdCardItem", "Copy"); }

QString MetadataWidgetBase::copyIdCardText() {
  return QCoreApplication::translate("IdCardItem", "Copy Id-card content");
}

QString MetadataWidgetBase::copyHierarchyText() {
  return QCoreApplication::translate("IdCardItem", "Copy full hierarchy json");
}

void MetadataWidgetBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  // A QWidget subclass with its own paintEvent has to draw this primitive itself, or a style
  // sheet's background and border would not appear. It comes first so that the mark lies on top.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  // Level 0 is no highlight; anything past the colour table (the level of
  // a row not filled yet) paints nothing either.
  if (mHighlightLevel < 1 || mHighlightLevel > 5) return;
  const QColor& colour = getIdCardHighlightColor(mHighlightLevel);
  painter.setBrush(QBrush(colour, Qt::SolidPattern));
  painter.setPen(QPen(QBrush(colour), 1, Qt::SolidLine, Qt::SquareCap));
  const int x = getIndentation();
  // A filled square, 4 pixels from corner to corner, at a fixed height: an indentation of 20 puts
  // it between x 23 and 27 and y 14 and 18.
  painter.drawPolygon(QPolygon({QPoint(x + 3, 18), QPoint(x + 3, 14), QPoint(x + 7, 14), QPoint(x + 7, 18)}));
}

MetadataWidgetBase::RowMenu MetadataWidgetBase::buildContextMenu() {
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  const AttributesDictionnaryInterface::AttributeInfo& info = Describe(neighbours.dictionary, mKey);
  QString valueText;
  MetadataValueType kind = MVT_Default;
  metadataValueToText(mValue, valueText, kind);

  RowMenu rowMenu;
  // The dictionary is asked by the attribute's key, the name it knows.
  rowMenu.helper = std::make_unique<LiteralMenuActionHelper>(
      mApplication, QStringLiteral("%1: %2").arg(info.mLabel, mValue.toString()), mKey, info.mName, valueText,
      mValue, info.mType, info.mDateFormats);
  // The menu keeps its own key and value, so a row refilled while the menu is open does not change
  // what the choice acts on.
  rowMenu.key = mKey;
  rowMenu.value = mValue;
  rowMenu.menu = std::make_unique<QMenu>();
  QMenu& menu = *rowMenu.menu;
  if (info.mType != 0 && rowMenu.helper->addMenuActions(&menu, false)) menu.addSeparator();
  // Added unconditionally: QMenu by default collapses neighbouring separators and hides a leading
  // one, so no stray line shows whether or not the helper added actions.
  menu.addSeparator();
  // Without settings the key counts as no favourite, and the menu offers to add it.
  const bool favourite = neighbours.settings && isFilteredIdCardKey(mKey, *neighbours.settings);
  menu.addAction(favourite ? removeFavouriteText() : addFavouriteText());
  menu.addSeparator();
  menu.addAction(copyText());
  menu.addAction(copyIdCardText());
  if (mIsDiagMode) menu.addAction(copyHierarchyText());
  return rowMenu;
}

// A dismissed menu gives a null action and does nothing. The row's own texts are tested first; any
// other action is taken to be the helper's.
void MetadataWidgetBase::applyMenuChoice(RowMenu& menu, QAction* chosen) {
  if (!chosen) return;
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  const QString text = chosen->text();
  // Both texts lead to the same toggle call, so the text itself does not decide the direction.
  if (text == addFavouriteText() || text == removeFavouriteText()) {
    if (neighbours.settings) toggleFilteredIdCardKey(menu.key, *neighbours.settings);
  } else if (text == copyText()) {
    // Copies the value's own string form, not the display text that buildContextMenu gave the
    // helper.
    QGuiApplication::clipboard()->setText(menu.value.toString(), QClipboard::Clipboard);
  } else if (text == copyIdCardText()) {
    if (neighbours.manager) neighbours.manager->copyIdCardToClipboard();
  } else if (text == copyHierarchyText()) {
    if (neighbours.manager) neighbours.manager->copyHierarchyJsonToClipboard();
  } else if (menu.helper) {
    menu.helper->onActionTriggered(chosen);
  }
}

void MetadataWidgetBase::contextMenuEvent(QContextMenuEvent* event) {
  // Taken here: the event must not go on to the parents, whatever the
  // menu's loop does to this row.
  event->accept();
  RowMenu menu = buildContextMenu();
  // exec runs a nested event loop in which this row may be deleted. The guarded pointer then turns
  // null and no member is touched, while the menu, a local, outlives the chosen action's use.
  const QPointer<MetadataWidgetBase> alive(this);
  QAction* chosen = menu.menu->exec(QCursor::pos());
  if (alive) applyMenuChoice(menu, chosen);
}

} // namespace kv::client
