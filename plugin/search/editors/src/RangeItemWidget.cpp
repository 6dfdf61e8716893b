/*
 * Shows one range as a button that holds either a short summary or a pair of fields, and reports
 * edits by signal without storing them. setRangeData loads a record with its index and mode; the
 * fields then hold the values, from which updateSummary makes the texts and updateWidth the size.
 * An edit goes from a field's editingFinished through commitNumbers or commitDates to
 * updateRangeData, which emits the new record with the loaded index. The diagonal is shown as a
 * length but stored squared, so setRangeData takes the root and updateRangeData the square.
 */
#include <LumerisPlugin/RangeItemWidget.h>

#include "EditorForm.h"
#include "RangeFilterData.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::client {

/// The item's controls, by the object names its slots bind to.
struct RangeItemForm {
  QPushButton* mainButton = nullptr;
  QFrame* resumeFrame = nullptr;
  QHBoxLayout* resumeLayout = nullptr;
  QLabel* resumeLeftPart = nullptr;
  QLabel* resumeSeparator = nullptr;
  QLabel* resumeRightPart = nullptr;
  QFrame* rangeFrame = nullptr;
  QDoubleSpinBox* lowerBoundNumeric = nullptr;
  QDoubleSpinBox* upperBoundNumeric = nullptr;
  QDateTimeEdit* lowerBoundDate = nullptr;
  QDateTimeEdit* upperBoundDate = nullptr;

  void setupUi(QWidget* item);
};

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("RangeItemWidget", text); }

constexpr int cNumberWidth = 225;
constexpr int cDateWidth = 275;
constexpr int cDateTimeWidth = 350;

QDoubleSpinBox* NumberField(QWidget* parent, const char* name) {
  auto* field = NamedChild<QDoubleSpinBox>(parent, name);
  // Decimals first: the range and the values are rounded to them.
  field->setDecimals(3);
  field->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  return field;
}

QDateTimeEdit* DateField(QWidget* parent, const char* name) {
  auto* field = NamedChild<QDateTimeEdit>(parent, name);
  // Without this the fields would show and read local time, and a day's bounds would move by the
  // zone's offset.
  field->setTimeSpec(Qt::UTC);
  // The range that stored bounds are clamped to.
  field->setDateTimeRange(QDateTime::fromSecsSinceEpoch(RangeFilterData::FirstDateSecond(), Qt::UTC),
                          QDateTime::fromSecsSinceEpoch(RangeFilterData::LastDateSecond(), Qt::UTC));
  return field;
}

QLabel* CentredLabel(QWidget* parent, const char* name) {
  auto* label = NamedChild<QLabel>(parent, name);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QDateTime DateTimeOf(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

QVariant SecondsOf(const QDateTime& when) { return QVariant(static_cast<qlonglong>(when.toMSecsSinceEpoch() / 1000)); }

// Six significant digits, so the summary can be coarser than the field: 1234567 shows as
// 1.23457e+06.
QString NumberText(double value) { return QString::number(value, 'g', 6); }

} // namespace

// Both frames sit in the button's own layout; a click that a plain label leaves alone goes on to
// the button and toggles them. The minimum width of 200 holds until updateWidth replaces it.
void RangeItemForm::setupUi(QWidget* item) {
  item->setObjectName(QStringLiteral("RangeItemWidget"));
  item->setMinimumSize(200, 28);
  auto* outer = new QHBoxLayout(item);
  outer->setContentsMargins(0, 0, 0, 0);
  mainButton = NamedChild<QPushButton>(item, "mainButton");
  mainButton->setProperty("class", QStringLiteral("tagButton"));
  mainButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  outer->addWidget(mainButton);
  auto* row = new QHBoxLayout(mainButton);
  row->setContentsMargins(0, 0, 0, 0);

  resumeFrame = NamedChild<QFrame>(mainButton, "resumeFrame");
  resumeFrame->setFrameShape(QFrame::NoFrame);
  resumeLayout = new QHBoxLayout(resumeFrame);
  resumeLayout->setSpacing(3);
  resumeLayout->setContentsMargins(9, 0, 9, 0);
  resumeLeftPart = CentredLabel(resumeFrame, "resumeLeftPart");
  resumeSeparator = NamedChild<QLabel>(resumeFrame, "resumeSeparator");
  resumeSeparator->setMaximumSize(14, 14);
  resumeSeparator->setScaledContents(true);
  resumeSeparator->setPixmap(QPixmap(QStringLiteral(":/icons/icons/arrow_right_with_leading.png")));
  resumeRightPart = CentredLabel(resumeFrame, "resumeRightPart");
  resumeLayout->addWidget(resumeLeftPart);
  resumeLayout->addWidget(resumeSeparator);
  resumeLayout->addWidget(resumeRightPart);
  row->addWidget(resumeFrame);

  rangeFrame = NamedChild<QFrame>(mainButton, "rangeFrame");
  auto* fields = new QHBoxLayout(rangeFrame);
  fields->setSpacing(9);
  fields->setContentsMargins(9, 0, 9, 0);
  auto* from = NamedChild<QLabel>(rangeFrame, "label_2");
  from->setText(Tr("from"));
  from->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lowerBoundNumeric = NumberField(rangeFrame, "lowerBoundNumeric");
  lowerBoundDate = DateField(rangeFrame, "lowerBoundDate");
  auto* to = NamedChild<QLabel>(rangeFrame, "label_3");
  to->setText(Tr("to"));
  upperBoundNumeric = NumberField(rangeFrame, "upperBoundNumeric");
  upperBoundDate = DateField(rangeFrame, "upperBoundDate");
  fields->addWidget(from);
  fields->addWidget(lowerBoundNumeric);
  fields->addWidget(lowerBoundDate);
  fields->addWidget(to);
  fields->addWidget(upperBoundNumeric);
  fields->addWidget(upperBoundDate);
  row->addWidget(rangeFrame);
}

RangeItemWidget::RangeItemWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<RangeItemForm>()) {
  mForm->setupUi(this);
  QMetaObject::connectSlotsByName(this);
  applyDateFormat(false);
  showExpanded();
}

RangeItemWidget::~RangeItemWidget() = default;

void RangeItemWidget::setRangeData(const QVariantList& range, int index, int mode) {
  // A short list reads as nulls past its end, so a missing fifth element means no time of day.
  const auto at = [&range](int element) { return element < range.size() ? range.at(element) : QVariant(); };
  // Collapsing moves the focus out of a field being typed in, which would
  // commit its values for the record loaded now.
  const QSignalBlocker reloading(this);
  // Set before the calls below: updateSummary and updateWidth read the mode and the time flag, and
  // later signals carry this index.
  mIndex = index;
  mRangeMode = mode;
  mIsDateTime = mode == RangeFilterData::DateMode && at(4).toBool();
  mExpanded = false;
  showExpanded();
  const bool dates = mode == RangeFilterData::DateMode;
  mForm->lowerBoundDate->setVisible(dates);
  mForm->upperBoundDate->setVisible(dates);
  mForm->lowerBoundNumeric->setVisible(!dates);
  mForm->upperBoundNumeric->setVisible(!dates);
  if (dates) {
    const QSignalBlocker lowerBlocker(mForm->lowerBoundDate);
    const QSignalBlocker upperBlocker(mForm->upperBoundDate);
    // The format first: a format without time resets the fields' times,
    // which must keep the stored ones for a later switch to time of day.
    applyDateFormat(mIsDateTime);
    mForm->lowerBoundDate->setDateTime(DateTimeOf(RangeFilterData::DateSeconds(at(0))));
    mForm->upperBoundDate->setDateTime(DateTimeOf(RangeFilterData::DateSeconds(at(1))));
  } else {
    const QSignalBlocker lowerBlocker(mForm->lowerBoundNumeric);
    const QSignalBlocker upperBlocker(mForm->upperBoundNumeric);
    const auto shown = [mode](const QVariant& bound) {
      const double value = bound.toDouble();
      if (mode != RangeFilterData::DiagonalMode) return value;
      // Stored 25 shows as 5. A negative square has no root, hence the NaN, which updateSummary
      // also allows for.
      return value < 0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(value);
    };
    mForm->lowerBoundNumeric->setValue(shown(at(0)));
    mForm->upperBoundNumeric->setValue(shown(at(1)));
  }
  updateSummary();
}

void RangeItemWidget::applyDateFormat(bool withTime) {
  // updateSummary formats its texts with mDateFormat as well, so the format must be set before it
  // runs.
  mDateFormat = withTime ? QStringLiteral("dd/MM/yyyy hh:mm") : QStringLiteral("dd/MM/yyyy");
  mForm->lowerBoundDate->setDisplayFormat(mDateFormat);
  mForm->upperBoundDate->setDisplayFormat(mDateFormat);
  updateSummary();
}

void RangeItemWidget::showExpanded() {
  mForm->resumeFrame->setVisible(!mExpanded);
  mForm->rangeFrame->setVisible(mExpanded);
}

// Reads the fields, not the stored record. Equal bounds show as one text without the arrow.
// Without time of day the days are compared: 0 and 86399 seconds both fall on 01/01/1970 and show
// once, while with time of day they show as 00:00 and 23:59.
void RangeItemWidget::updateSummary() {
  QString left;
  QString right;
  if (mRangeMode == RangeFilterData::DateMode) {
    const QDateTime lower = mForm->lowerBoundDate->dateTime();
    const QDateTime upper = mForm->upperBoundDate->dateTime();
    mTwoBounds = mIsDateTime ? lower != upper : lower.date() != upper.date();
    left = lower.toString(mDateFormat);
    right = upper.toString(mDateFormat);
  } else {
    const double lower = mForm->lowerBoundNumeric->value();
    const double upper = mForm->upperBoundNumeric->value();
    mTwoBounds = lower != upper || std::isnan(lower) || std::isnan(upper);
    left = NumberText(lower);
    right = NumberText(upper);
  }
  mForm->resumeLeftPart->setText(left);
  mForm->resumeRightPart->setText(mTwoBounds ? right : QString());
  mForm->resumeSeparator->setVisible(mTwoBounds);
  mForm->resumeRightPart->setVisible(mTwoBounds);
  updateWidth();
}

// Fixes the width at what is shown. Collapsed, that is the texts, the arrow, the gaps and the
// margins: texts of 60 and 70 with an arrow of 14 give 60 + 14 + 70 + 2 * 3 + 18 = 168, a single
// text of 60 gives 78. Spacing and margins are read back from the layout, so a change to them in
// setupUi needs none here.
void RangeItemWidget::updateWidth() {
  int width = 0;
  if (mExpanded) {
    width = mRangeMode != RangeFilterData::DateMode ? cNumberWidth : mIsDateTime ? cDateTimeWidth : cDateWidth;
  } else {
    const auto textWidth = [](const QLabel* label) { return label->fontMetrics().horizontalAdvance(label->text()); };
    width = textWidth(mForm->resumeLeftPart);
    if (mTwoBounds) {
      const QLabel* separator = mForm->resumeSeparator;
      width += qMin(separator->sizeHint().width(), separator->maximumWidth()) + textWidth(mForm->resumeRightPart) +
               2 * mForm->resumeLayout->spacing();
    }
    const QMargins margins = mForm->resumeLayout->contentsMargins();
    width += margins.left() + margins.right();
  }
  setMinimumWidth(width);
  setMaximumWidth(width);
}

void RangeItemWidget::on_mainButton_clicked() {
  mExpanded = !mExpanded;
  showExpanded();
  updateSummary();
}

// Tells whether the edit is still going on. Moving from the lower to the upper field ends the
// first one's editing, but a commit then would store a half changed range; Return leaves the focus
// in its field and so commits nothing either. The values go out once the focus is outside both
// fields and the item.
bool RangeItemWidget::focusInside(const QWidget* lower, const QWidget* upper) const {
  return lower->hasFocus() || upper->hasFocus() || hasFocus();
}

void RangeItemWidget::commitNumbers() {
  if (focusInside(mForm->lowerBoundNumeric, mForm->upperBoundNumeric)) return;
  updateRangeData(mForm->lowerBoundNumeric->value(), mForm->upperBoundNumeric->value(), false);
}

void RangeItemWidget::commitDates() {
  if (focusInside(mForm->lowerBoundDate, mForm->upperBoundDate)) return;
  QDateTime lower = mForm->lowerBoundDate->dateTime();
  QDateTime upper = mForm->upperBoundDate->dateTime();
  // From 01/01/1970 to 02/01/1970 this gives 0 and 172799; the fields' own times could be others,
  // which the date format does not show.
  if (!mIsDateTime) {
    // A day range covers its two days whole.
    lower = QDateTime(mForm->lowerBoundDate->date(), QTime(0, 0), Qt::UTC);
    upper = QDateTime(mForm->upperBoundDate->date(), QTime(23, 59, 59), Qt::UTC);
  }
  updateRangeData(SecondsOf(lower), SecondsOf(upper), mIsDateTime);
}

void RangeItemWidget::on_lowerBoundNumeric_editingFinished() { commitNumbers(); }

void RangeItemWidget::on_upperBoundNumeric_editingFinished() { commitNumbers(); }

void RangeItemWidget::on_lowerBoundDate_editingFinished() { commitDates(); }

void RangeItemWidget::on_upperBoundDate_editingFinished() { commitDates(); }

// The bounds come as shown and leave as stored: in diagonal mode 5 becomes 25, and 1e200, whose
// square overflows, becomes the largest double. Other modes pass them through. Nothing is stored
// here; the receiver of the signal has to do it.
void RangeItemWidget::updateRangeData(const QVariant& lower, const QVariant& upper, bool isDateTime) {
  QVariant stored[] = {lower, upper};
  if (mRangeMode == RangeFilterData::DiagonalMode)
    for (QVariant& bound : stored) {
      // Kept finite: an infinity would be written to the document as null.
      const double length = bound.toDouble();
      bound = std::min(length * length, std::numeric_limits<double>::max());
    }
  emit rangeItemDataChanged(static_cast<qzUInt32>(mIndex),
                            RangeFilterData::MakeRange(stored[0], stored[1], isDateTime));
}

// Emits the signal overload of the same name, which carries the index; the menu binds to this one
// without arguments.
void RangeItemWidget::removeRangeItem() { emit removeRangeItem(static_cast<qzUInt32>(mIndex)); }

// The flag turns first, as commitDates picks whole days or exact times by it. A range saved as
// whole days loads with its times still in the fields, so converting it shows 00:00 and 23:59.
void RangeItemWidget::toggleIsDateTime() {
  mIsDateTime = !mIsDateTime;
  applyDateFormat(mIsDateTime);
  commitDates();
}

// The chosen slot runs inside exec, while the menu is still on the stack and a child of this item.
// A receiver of the remove signal must therefore not delete the item at once; RangeEditorWidget
// hides surplus items instead.
void RangeItemWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  if (mRangeMode == RangeFilterData::DateMode)
    connect(menu.addAction(mIsDateTime ? Tr("Convert to date") : Tr("Convert to date time")), &QAction::triggered,
            this, &RangeItemWidget::toggleIsDateTime);
  connect(menu.addAction(Tr("Remove range item")), &QAction::triggered, this,
          qOverload<>(&RangeItemWidget::removeRangeItem));
  menu.exec(event->globalPos());
}

} // namespace kv::client
