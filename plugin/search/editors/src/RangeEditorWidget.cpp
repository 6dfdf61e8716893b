/*
 * Edits a filter's list of ranges in a popup: a header with the attribute's name and an add
 * button, over a flow of RangeItemWidget rows. The filter's data is the one source:
 * updateRangeFilterUi reads it into the rows, and the handlers read it anew, change its stored
 * list by position and hand it to commitRanges. initializeEditor ties the two by watching the
 * filter's dataChanged signal. Rows are kept in mRangeItems and reused, with the surplus hidden.
 */
#include <LumerisPlugin/RangeEditorWidget.h>

#include "EditorForm.h"
#include "RangeFilterData.h"

#include <LumerisPlugin/RangeItemWidget.h>

#include <AppWidgetKit/PlainText.h>
#include <qzGlView/qzFlowLayout.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

namespace kv::client {

/// The editor's controls, by the object names its slots bind to.
struct RangeEditorForm {
  QLabel* attributeLabel = nullptr;
  QLabel* helperLabel = nullptr;
  QPushButton* addButton = nullptr;
  QFrame* rangeItemFrame = nullptr;
  qz::qzFlowLayout* rangeItemLayout = nullptr;

  void setupUi(QWidget* widget);
};

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("RangeEditorWidget", text); }

} // namespace

void RangeEditorForm::setupUi(QWidget* widget) {
  QFrame* mainFrame = PopupMainFrame(widget, "RangeEditorWidget", QSize(477, 233), Tr("RangeEditorWidget"), 0);
  auto* main = static_cast<QVBoxLayout*>(mainFrame->layout());

  auto* header = NamedChild<QWidget>(mainFrame, "widget_2");
  header->setMinimumHeight(32);
  auto* headerLayout = new QHBoxLayout(header);
  attributeLabel = NamedChild<QLabel>(header, "attributeLabel");
  attributeLabel->setProperty("class", QStringLiteral("textMedium"));
  helperLabel = NamedChild<QLabel>(header, "helperLabel");
  helperLabel->setMaximumSize(18, 18);
  helperLabel->setScaledContents(true);
  helperLabel->setPixmap(QPixmap(QStringLiteral(":/icons/icons/information.png")));
  helperLabel->setToolTip(Tr("Time display in UTC"));
  addButton = IconButton(header, "addButton", ":/icons/icons/plus.png");
  addButton->setToolTip(Tr("Add range item"));
  headerLayout->addWidget(attributeLabel);
  headerLayout->addWidget(helperLabel);
  headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  headerLayout->addWidget(addButton);
  main->addWidget(header);

  auto* scrollArea = NamedChild<QScrollArea>(mainFrame, "scrollArea");
  scrollArea->setFrameShape(QFrame::NoFrame);
  scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The frame takes the width of the viewport, so the flow layout wraps the rows to it and the
  // horizontal scroll bar can stay off.
  scrollArea->setWidgetResizable(true);
  rangeItemFrame = NamedChild<QFrame>(scrollArea, "rangeItemFrame");
  rangeItemLayout = new qz::qzFlowLayout(-1, rangeItemFrame);
  rangeItemLayout->setContentsMargins(9, 9, 9, 9);
  scrollArea->setWidget(rangeItemFrame);
  main->addWidget(scrollArea);

  CancelValidFooter(mainFrame);
}

RangeEditorWidget::RangeEditorWidget(FilterEditorEnvironment environment, QWidget* parent, Qt::WindowFlags flags)
    : CommonEditorWidget(std::move(environment), parent, flags), mForm(std::make_unique<RangeEditorForm>()),
      mClock([] { return qz::qzSystemUtils::GetMSecElapsedSinceEpoch(); }) {
  // Form first: connectSlotsByName looks for children that exist by then, so a control made later
  // would leave its slot unbound.
  mForm->setupUi(getCentralWidget());
  // The valid button binds to the base's slot: changes are applied already.
  QMetaObject::connectSlotsByName(this);
  finishPopupSetup(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
}

// Ends the watch before the members go, so no late dataChanged can run updateRangeFilterUi on a
// half destroyed editor.
RangeEditorWidget::~RangeEditorWidget() { disconnect(mDataWatch); }

void RangeEditorWidget::setLayerMode(int) {}

void RangeEditorWidget::setClock(tClock clock) { mClock = std::move(clock); }

// Null when there is no filter or it is of another type; callers then return without a change.
Filter* RangeEditorWidget::rangeFilter() const {
  Filter* filter = getFilter();
  return filter && filter->getFilterType().mType == Filter::RangeFilter ? filter : nullptr;
}

// Drops the old watch first: a second opening would otherwise leave two, or keep one on a filter
// no longer edited. When saveOpenedFilter fails, no watch is set and the rows stay as they were.
void RangeEditorWidget::initializeEditor() {
  disconnect(mDataWatch);
  if (!saveOpenedFilter()) return;
  if (Filter* filter = getFilter()) {
    mDataWatch = connect(filter, &Filter::dataChanged, this, &RangeEditorWidget::updateRangeFilterUi);
    updateRangeFilterUi();
  }
}

void RangeEditorWidget::updateRangeFilterUi() {
  const Filter* filter = rangeFilter();
  if (!filter) return;
  const RangeFilterData data = RangeFilterData::Read(filter->getFilterData());
  const RangeFilterData::Mode mode = data.getMode();
  // Attribute names come from the build's documents: shown as they stand.
  plaintext::setLabelText(*mForm->attributeLabel,
                          mode == RangeFilterData::DiagonalMode ? Tr("Object Diagonal") : data.getName());
  mForm->helperLabel->setVisible(mode == RangeFilterData::DateMode);
  const std::vector<RangeFilterData::Range>& ranges = data.getRanges();
  // Grows the rows to the number of ranges and never shrinks them: 3 rows and 1 range leave two
  // rows hidden for later use. Deleting one here could destroy the very row whose signal led to
  // this refresh.
  while (mRangeItems.size() < ranges.size()) {
    auto* item = new RangeItemWidget();
    connect(item, &RangeItemWidget::rangeItemDataChanged, this, &RangeEditorWidget::onRangeItemDataChanged);
    connect(item, qOverload<qzUInt32>(&RangeItemWidget::removeRangeItem), this,
            &RangeEditorWidget::onRemoveRangeItem);
    mForm->rangeItemLayout->insertWidget(item, mForm->rangeItemLayout->count());
    mRangeItems.push_back(item);
  }
  for (std::size_t j = 0; j < mRangeItems.size(); ++j) {
    RangeItemWidget* item = mRangeItems[j];
    if (j >= ranges.size()) {
      // Hiding moves the focus out of a field being typed in: its values
      // belong to no record of this filter.
      const QSignalBlocker hiding(item);
      item->hide();
      continue;
    }
    const RangeFilterData::Range& range = ranges[j];
    // The item's index is the range's place in the stored list, which
    // may hold entries that are no range.
    item->setRangeData({range.lower, range.upper, range.lowerIncluded, range.upperIncluded, range.withTime},
                       range.position, mode);
    item->show();
  }
}

// Writes the list back through withStoredRanges, which needs the three elements isValid vouches
// for; the name, the type and the inverted state go back as they were.
void RangeEditorWidget::commitRanges(const QVariantList& ranges) {
  const Filter* filter = rangeFilter();
  if (!filter) return;
  const RangeFilterData data = RangeFilterData::Read(filter->getFilterData());
  if (!data.isValid()) return;
  commitFilterUpdate(data.withStoredRanges(ranges), filter->isInverted());
}

void RangeEditorWidget::on_addButton_clicked() {
  const Filter* filter = rangeFilter();
  if (!filter) return;
  const RangeFilterData data = RangeFilterData::Read(filter->getFilterData());
  QVariantList ranges = data.getStoredRanges();
  if (data.getTypeName() == QLatin1String("datetime")) {
    // The clock gives milliseconds and bounds are whole seconds: 1700000000123 becomes 1700000000.
    // Both bounds get this moment without time of day, so the new row shows a single date.
    const QVariant now = static_cast<qlonglong>(mClock() / 1000);
    ranges.append(QVariant(RangeFilterData::MakeRange(now, now, false)));
  } else {
    ranges.append(QVariant(RangeFilterData::MakeRange(0, 0, false)));
  }
  commitRanges(ranges);
  updateRangeFilterUi();
}

// Replaces the whole record at the row's stored position, so entries that are no range keep their
// places: in [r, 7, s] the second row sends 2, not 1. An index past the end changes nothing.
void RangeEditorWidget::onRangeItemDataChanged(qzUInt32 index, const QVariant& range) {
  const Filter* filter = rangeFilter();
  if (!filter) return;
  QVariantList ranges = RangeFilterData::Read(filter->getFilterData()).getStoredRanges();
  if (index >= static_cast<qzUInt32>(ranges.size())) return;
  ranges[static_cast<int>(index)] = range;
  commitRanges(ranges);
}

void RangeEditorWidget::onRemoveRangeItem(qzUInt32 index) {
  const Filter* filter = rangeFilter();
  if (!filter) return;
  QVariantList ranges = RangeFilterData::Read(filter->getFilterData()).getStoredRanges();
  if (index >= static_cast<qzUInt32>(ranges.size())) return;
  // Later records move down by one, so the rows' indexes are out of date until updateRangeFilterUi
  // loads them again.
  ranges.removeAt(static_cast<int>(index));
  commitRanges(ranges);
}

void RangeEditorWidget::on_cancelButton_clicked() { cancelToOpenedFilter(Filter::RangeFilter); }

} // namespace kv::client
