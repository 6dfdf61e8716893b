/*
 * Shows one geometric value of a part as a list row: box center, box size, world translation or
 * object diagonal, chosen by the row's geometry kind from 1 to 4. setData() keeps the address of
 * the row, picks icon and labels by kind and writes lengths in millimetres. The context menu later
 * reads the same row to build the text to copy, and can switch the one favourite key that stands
 * for the geometric rows. The row must therefore stay in place until the next setData() or
 * reset().
 */
#include <LumerisPlugin/MetadataGeometryWidget.h>

#include "ui_MetadataGeometryWidget.h"

#include <LumerisPlugin/IdCardFavourites.h>
#include <LumerisPlugin/IdCardRow.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataWidgetBase.h>
#include <LumerisPlugin/SessionSettingsModel.h>
#include <LumerisPlugin/WorldTransformationEncoding.h>

#include <JsonKit/Json2Variant.h>
#include <LiveGenCore/ofDMUInfo.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include <cmath>

namespace kv::client {

namespace {

QString Translated(const char* text) {
  return QCoreApplication::translate("MetadataGeometryWidget", text);
}

/// Three floats as a list of doubles.
qz::qzVariant::qzVariantListImpl Numbers(float a, float b, float c) {
  qz::qzVariant::qzVariantListImpl list;
  list.push_back(qz::qzVariant(a));
  list.push_back(qz::qzVariant(b));
  list.push_back(qz::qzVariant(c));
  return list;
}

QString CompactJson(const qz::qzVariant::qzVariantMapImpl& map) {
  std::string text;
  // An empty string means the conversion failed; buildContextMenu() then offers no copy action.
  if (!qz::json::Json2Variant::Convert(map, text, false)) return QString();
  return QString::fromStdString(text);
}

/// Icon, its tool tip and the axis labels of each geometry kind (1 to 4).
struct KindLook {
  const char* icon;
  const char* tip;
  const char* axes[3];
};

// Indexed with kind - 1, so the order is fixed by the kind numbers. The diagonal has no axis
// labels; setData() does not read them for kind 4.
const KindLook kLooks[4] = {
    {":/icons/icons/filter_box.png",
     QT_TRANSLATE_NOOP("MetadataGeometryWidget", "Box center"),
     {" X", " Y", " Z"}},
    {":/icons/icons/filter_box.png",
     QT_TRANSLATE_NOOP("MetadataGeometryWidget", "Box size"),
     {"\u2206x", "\u2206y", "\u2206z"}},
    {":/icons/icons/xform.png",
     QT_TRANSLATE_NOOP("MetadataGeometryWidget", "World XForm"),
     {"Tx", "Ty", "Tz"}},
    {":/icons/icons/filter_radius.png",
     QT_TRANSLATE_NOOP("MetadataGeometryWidget", "Object diagonal"),
     {}},
};

} // namespace

MetadataGeometryWidget::MetadataGeometryWidget(kal::qzDMIApplication* application, QWidget* parent)
    : MetadataIdWidget(parent), mApplication(application),
      mUi(std::make_unique<Ui::MetadataGeometryWidget>()) {
  mUi->setupUi(this);
}

MetadataGeometryWidget::~MetadataGeometryWidget() = default;

QWidget* MetadataGeometryWidget::WidgetFactory(ServicesInterface*, void* userData) {
  return new MetadataGeometryWidget(static_cast<kal::qzDMIApplication*>(userData));
}

// Must stay equal to MetadataFilterWidget::cGeometricInformationKey, or the tick in the dialog and
// the menu entry here would speak of different keys.
QString MetadataGeometryWidget::favouriteKey() { return QStringLiteral("..Geometric Information"); }

void MetadataGeometryWidget::reset() {
  mItem = nullptr;
  MetadataIdWidget::reset();
}

void MetadataGeometryWidget::setLengthText(float length, ofUnit::Unit unit, QLabel* label) {
  // The label shows whole millimetres cut toward zero, the tool tip six significant digits:
  // 1234.567 mm gives 1234 in the label and 1234.57 in the tip, and -0.4 gives 0 and -0.4.
  const double millimetres = ofUnit::Convert(unit, ofUnit::U_Millimeter, length);
  // Adding 0.0 turns the -0 of a small negative length into 0.
  const double whole = std::trunc(millimetres) + 0.0;
  const QString text = QStringLiteral(" %1 mm").arg(QString::number(whole, 'f', 0));
  if (label->text() != text) {
    label->setText(text);
    // The label keeps a selected range across texts: one made in the old
    // value would select part of the new one.
    label->setSelection(0, 0);
  }
  label->setToolTip(QStringLiteral(" %1 mm").arg(QString::number(millimetres, 'g', 6)));
}

void MetadataGeometryWidget::setData(const tIdCardRow& row) {
  reset();
  mItem = &row;
  mId = static_cast<std::size_t>(row.mIndex);
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  const ofUnit::Unit unit =
      neighbours.build ? neighbours.build->getBuildProperties().getBuildUnit() : ofUnit::U_Invalid;

  // Both groups are hidden first, so a kind outside 1 to 4 shows neither; it also loses the icon
  // of the former row.
  mUi->xyz->hide();
  mUi->diagonal->hide();
  const int kind = row.mGeometryKind;
  if (kind < 1 || kind > 4) {
    mUi->icon->setPixmap(QPixmap());
    mUi->icon->setToolTip(QString());
    return;
  }
  const KindLook& look = kLooks[kind - 1];
  if (kind == 4) {
    setLengthText(std::sqrt(row.mOBBDiagonalSquared), unit, mUi->d_value);
    mUi->diagonal->show();
  } else {
    // Kind 3 keeps this translation; kinds 1 and 2 replace it.
    Wm4::Vector3<float> values = row.mTransformation.GetTranslate();
    if (kind == 1) values = row.mBox.Center;
    // Extents are half sizes: an extent of 1.5 is shown as a size of 3.
    if (kind == 2)
      values = Wm4::Vector3<float>(2.0f * row.mBox.Extent[0], 2.0f * row.mBox.Extent[1],
                                   2.0f * row.mBox.Extent[2]);
    QLabel* const labels[3] = {mUi->x_label, mUi->y_label, mUi->z_label};
    QLabel* const valueLabels[3] = {mUi->x_value, mUi->y_value, mUi->z_value};
    for (int axis = 0; axis < 3; ++axis) {
      labels[axis]->setText(QString::fromUtf8(look.axes[axis]));
      setLengthText(values[axis], unit, valueLabels[axis]);
    }
    mUi->xyz->show();
  }
  mUi->icon->setPixmap(QPixmap(QString::fromLatin1(look.icon)));
  mUi->icon->setToolTip(Translated(look.tip));
}

// Gives the text to copy for the whole row and names the action. Requires mItem. Numbers are the
// row's own, in its unit, not the millimetres of the labels.
QString MetadataGeometryWidget::valueCopy(QString& actionText) const {
  const tIdCardRow& row = *mItem;
  switch (row.mGeometryKind) {
  // Center and size rows copy the same text, as both values are needed to describe the box.
  case 1:
  case 2: {
    actionText = Translated("Copy box");
    qz::qzVariant::qzVariantMapImpl map;
    map["center"] = Numbers(row.mBox.Center[0], row.mBox.Center[1], row.mBox.Center[2]);
    map["size"] =
        Numbers(2.0f * row.mBox.Extent[0], 2.0f * row.mBox.Extent[1], 2.0f * row.mBox.Extent[2]);
    return CompactJson(map);
  }
  case 3: {
    actionText = Translated("Copy world Xform");
    std::string translationCode;
    std::string matrixCode;
    bool reflection = false;
    float scaleDeterminant = 1.0f;
    float matrixDeterminant = 1.0f;
    qz::qzVariant::qzVariantListImpl translation;
    qz::qzVariant::qzVariantListImpl rotation;
    // A transformation that cannot be encoded gives no text, and so no copy action.
    if (encodeWorldTransformation(row.mTransformation, true, translationCode, matrixCode,
                                  reflection, scaleDeterminant, matrixDeterminant, &translation,
                                  &rotation, false) != WTC_Encoded)
      return QString();
    qz::qzVariant::qzVariantMapImpl map;
    // An empty code means that part is left out altogether; otherwise the code and its list of
    // numbers go in side by side.
    if (!translationCode.empty()) {
      map["translationb"] = translationCode;
      map["translation"] = std::move(translation);
    }
    if (!matrixCode.empty()) {
      map["rotationb"] = matrixCode;
      map["rotation"] = std::move(rotation);
    }
    if (reflection) map["reflection"] = true;
    map["isworldxform"] = true;
    return CompactJson(map);
  }
  case 4:
    actionText = Translated("Copy object diagonal");
    return QString::number(std::sqrt(row.mOBBDiagonalSquared), 'g', 6);
  default:
    return QString();
  }
}

MetadataGeometryWidget::RowMenu MetadataGeometryWidget::buildContextMenu() const {
  RowMenu rowMenu;
  // Without a row the menu pointer stays null, which contextMenuEvent() takes as nothing to show.
  if (!mItem) return rowMenu;
  rowMenu.copyActionText = Translated("Copy");
  // The last value label with a selection wins. A hidden label keeps what
  // was selected in it for an earlier entry of another kind.
  for (const QLabel* label : {mUi->x_value, mUi->y_value, mUi->z_value, mUi->d_value})
    if (label->isVisibleTo(this) && label->hasSelectedText())
      rowMenu.copyText = label->selectedText();
  // Selected text wins over the row's value, and then the action keeps the plain name Copy;
  // valueCopy() changes the name along with the text.
  if (rowMenu.copyText.isEmpty()) rowMenu.copyText = valueCopy(rowMenu.copyActionText);

  rowMenu.menu = std::make_unique<QMenu>();
  if (!rowMenu.copyText.isEmpty()) rowMenu.menu->addAction(rowMenu.copyActionText);
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  const bool favourite =
      neighbours.settings && isFilteredIdCardKey(favouriteKey(), *neighbours.settings);
  rowMenu.menu->addAction(favourite ? MetadataWidgetBase::removeFavouriteText()
                                    : MetadataWidgetBase::addFavouriteText());
  return rowMenu;
}

void MetadataGeometryWidget::applyMenuChoice(const RowMenu& menu, QAction* chosen) const {
  if (!chosen) return;
  // Actions are told apart by their text, so the texts in the menu must differ from one another.
  const QString text = chosen->text();
  if (text == MetadataWidgetBase::addFavouriteText() ||
      text == MetadataWidgetBase::removeFavouriteText()) {
    const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
    if (neighbours.settings) toggleFilteredIdCardKey(favouriteKey(), *neighbours.settings);
  } else if (text == menu.copyActionText) {
    QGuiApplication::clipboard()->setText(menu.copyText, QClipboard::Clipboard);
  }
}

void MetadataGeometryWidget::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  const RowMenu menu = buildContextMenu();
  if (!menu.menu) return;
  // exec() runs its own event loop, in which this widget may be deleted; the pointer turns null
  // then. The text to copy was fixed before, so a row change meanwhile does not alter it.
  const QPointer<MetadataGeometryWidget> alive(this);
  QAction* chosen = menu.menu->exec(QCursor::pos());
  if (alive) applyMenuChoice(menu, chosen);
}

} // namespace kv::client
