/*
 * Shows id cards as a scrolling list in which only the rows in view have widgets. setIdCards()
 * flattens the cards into the model's rows; layoutRows() then matches the rows in view with
 * widgets, reusing those on screen before asking the shared pool. Scrolling, resizing and opening
 * a group change the model first and then call layoutRows(). The model's offset is the leading
 * value, and the scroll bar is brought in line with its signals blocked. initializeWidgetPool()
 * registers the row classes that the pool hands out.
 */
#include <LumerisPlugin/MetadataLumerisWidget.h>

#include <LumerisPlugin/AttachedDocumentWidget.h>
#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/HtmlViewer.h>
#include <LumerisPlugin/MetadataDefaultWidget.h>
#include <LumerisPlugin/MetadataEmptyWidget.h>
#include <LumerisPlugin/MetadataExpandingWidget.h>
#include <LumerisPlugin/MetadataGeometryWidget.h>
#include <LumerisPlugin/MetadataHtmlWidget.h>
#include <LumerisPlugin/MetadataNullWidget.h>
#include <LumerisPlugin/MetadataPartFooterWidget.h>
#include <LumerisPlugin/MetadataPartHeaderWidget.h>
#include <LumerisPlugin/MetadataValueText.h>

#include "ui_MetadataLumerisWidget.h"

#include <LumerisWidgets/WidgetBuilder.h>

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cassert>
#include <utility>

namespace kv::client {

namespace {

template <class T> QWidget* TakeFrom(WidgetBuilder& builder) { return builder.getWidget<T>(nullptr); }

template <class T> void GiveBackTo(WidgetBuilder& builder, QWidget* widget) {
  // The cast is unchecked: the widget must really be a T, so callers pass the kind found by its
  // class name or the kind it was taken with.
  builder.giveBackWidget(static_cast<T*>(widget));
}

// What the list knows of the row class of each kind. The documents' class
// has no pool here: their rows take their space and show nothing.
struct RowClass {
  // Has to equal metaObject()->className() with its namespace, as a widget's kind is looked up by
  // that name.
  const char* className;
  std::uint64_t height;
  QWidget* (*take)(WidgetBuilder&);
  void (*giveBack)(WidgetBuilder&, QWidget*);
};

template <class T> constexpr RowClass Pooled(const char* className, std::uint64_t height) {
  return {className, height, &TakeFrom<T>, &GiveBackTo<T>};
}

constexpr RowClass Unpooled(const char* className) { return {className, 32, nullptr, nullptr}; }

constexpr int kKindCount = tIdCardRow::cFreshRow;

// Indexed by row kind, so the order must follow the kind constants of tIdCardRow. An entry left
// out would leave a zeroed one at the end: no name, height 0, no pool functions.
const RowClass kRowClasses[kKindCount] = {
    Pooled<MetadataPartHeaderWidget>("kv::client::MetadataPartHeaderWidget", 40),
    Pooled<MetadataNullWidget>("kv::client::MetadataNullWidget", 32),
    Pooled<MetadataDefaultWidget>("kv::client::MetadataDefaultWidget", 32),
    Pooled<MetadataHtmlWidget>("kv::client::MetadataHtmlWidget", 32),
    Pooled<MetadataExpandingWidget>("kv::client::MetadataExpandingWidget", 32),
    Pooled<AttachedDocumentWidget>("kv::client::AttachedDocumentWidget", 32),
    Pooled<MetadataEmptyWidget>("kv::client::MetadataEmptyWidget", 32),
    Pooled<MetadataPartFooterWidget>("kv::client::MetadataPartFooterWidget", 16),
    Pooled<MetadataGeometryWidget>("kv::client::MetadataGeometryWidget", 32),
};

// The pool's warm-up, in this order, by kind.
const std::pair<int, int> kWarmUp[] = {
    {tIdCardRow::cLevelHeader, 10}, {tIdCardRow::cLevelFooter, 10}, {tIdCardRow::cDocument, 10},
    {tIdCardRow::cNullEntry, 10},   {tIdCardRow::cHtmlEntry, 10},   {tIdCardRow::cEntryGroup, 10},
    {tIdCardRow::cGeometry, 15},    {tIdCardRow::cEmpty, 1},        {tIdCardRow::cDefaultEntry, 50},
};

// An entry of the flattened tree, or a card's header (no entry).
struct EntryAt {
  const tIdCardEntry* entry;
  int depth;
};

// The card's header, then its entries, each followed by its children depth
// first. Iterative: the depth of the tree is the input's.
void AppendCard(const tIdCard& card, std::vector<EntryAt>& out) {
  out.push_back({nullptr, -1});
  std::vector<EntryAt> pending;
  // Pushed in reverse, since the last one pushed is taken first. With Size (children Width,
  // Height) and Mass the output is header, Size, Width, Height, Mass.
  for (auto it = card.mEntries.rbegin(); it != card.mEntries.rend(); ++it) pending.push_back({&*it, 0});
  while (!pending.empty()) {
    const EntryAt at = pending.back();
    pending.pop_back();
    out.push_back(at);
    const std::vector<tIdCardEntry>& children = at.entry->mChildren;
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({&*it, at.depth + 1});
  }
}

bool HasAnnotationViews(const tIdCard& card) {
  if (!card.mAnnotationViews.empty()) return true;
  return std::any_of(card.mCascadedAnnotationViews.begin(), card.mCascadedAnnotationViews.end(),
                     [](const tIdCardAnnotationViews& views) { return !views.mViews.empty(); });
}

std::size_t GeometryRowCount(const tIdCard& card) {
  if (!card.mIsLeafInstance) return 0;
  // Must agree with the geometry rows that setIdCards() makes. A negative first extent or diagonal
  // gives no row, while 0 does; a filled leaf with box and diagonal has 1 + 2 + 1 = 4.
  return (card.mIsFilled ? 1 : 0) + (card.mBox.Extent[0] >= 0.0f ? 2 : 0) + (card.mOBBDiagonalSquared >= 0.0f ? 1 : 0);
}

} // namespace

MetadataLumerisWidget::MetadataLumerisWidget(kal::qzDMIApplication* application, FullIdCardWidget* panel,
                                             QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::MetadataLumerisWidget>()), mApplication(application),
      mModel(std::make_unique<tIdCardItemView>()), mPanel(panel) {
  mForm->setupUi(this);
  for (int kind = 0; kind < kKindCount; ++kind) mKindByClassName.emplace(kRowClasses[kind].className, kind);
  {
    const QSignalBlocker blocker(mForm->uiScroll);
    mForm->uiScroll->setRange(0, 0);
    mForm->uiScroll->setValue(0);
    mForm->uiScroll->hide();
  }
  connect(mForm->uiScroll, &QScrollBar::valueChanged, this, &MetadataLumerisWidget::onScrollChanged);
}

MetadataLumerisWidget::~MetadataLumerisWidget() {
  // Giving a widget back takes it from the children: walk a copy.
  const QObjectList children = mForm->uiContent->children();
  for (QObject* child : children) {
    auto* widget = qobject_cast<QWidget*>(child);
    const int kind = widget ? kindOfClassName(widget->metaObject()->className()) : -1;
    if (kind >= 0) giveBackWidget(kind, widget);
  }
}

int MetadataLumerisWidget::kindOfClassName(const QByteArray& className) const {
  const auto found = mKindByClassName.find(className);
  return found == mKindByClassName.end() ? -1 : found->second;
}

std::uint64_t MetadataLumerisWidget::rowHeight(int kind) {
  assert(kind >= 0 && kind < kKindCount);
  return kRowClasses[kind].height;
}

QScrollBar* MetadataLumerisWidget::getScrollBar() const { return mForm->uiScroll; }

const tIdCardRow& MetadataLumerisWidget::getRow(std::size_t index) const {
  assert(index < mModel->mRows.size());
  return mModel->mRows[index];
}

void MetadataLumerisWidget::getVisibleLevelRange(std::uint32_t& firstLevel, float& firstFraction,
                                                 std::uint32_t& lastLevel, float& lastFraction) const {
  mModel->getVisibleLevelRange(firstLevel, firstFraction, lastLevel, lastFraction);
}

// Works in two passes: the first flattens the cards and counts the rows, the second fills them in
// the order header, entries or the empty row, geometry, documents, footer. The rows of the former
// cards are replaced.
void MetadataLumerisWidget::setIdCards(const std::vector<tIdCard>& cards, int selectedLevel) {
  mModel->mIsDirty = true;
  mModel->mRows.clear();
  const bool allMetadata = mPanel && mPanel->getDisplayMode() == FullIdCardWidget::AllMetadataMode;

  std::vector<std::vector<EntryAt>> flattened(cards.size());
  std::size_t count = 0;
  for (std::size_t c = 0; c < cards.size(); ++c) {
    const tIdCard& card = cards[c];
    AppendCard(card, flattened[c]);
    // The flattened size includes the header; the 1 is the footer. A filled leaf card with 3
    // entries, 2 documents and a box but no diagonal needs 4 + 1 + 0 + 2 + 3 = 10 rows.
    count += flattened[c].size() + 1 + (card.mEntries.empty() ? 1 : 0) + card.mDocuments.size() +
             GeometryRowCount(card);
  }
  std::vector<tIdCardRow>& rows = mModel->mRows;
  // Sized once, so the references that next() returns stay valid while later rows are filled.
  rows.resize(count);

  std::size_t index = 0;
  auto next = [&](int kind, std::int64_t parent) -> tIdCardRow& {
    tIdCardRow& row = rows[index];
    row.mIndex = static_cast<std::int64_t>(index);
    row.mParentIndex = parent;
    row.mKind = kind;
    row.mHeight = kRowClasses[kind].height;
    row.mIsVisible = true;
    ++index;
    return row;
  };
  for (std::size_t c = 0; c < cards.size(); ++c) {
    const tIdCard& card = cards[c];
    const auto header = static_cast<std::int64_t>(index);
    tIdCardRow& head = next(tIdCardRow::cLevelHeader, -1);
    head.mName = card.mName;
    head.mValue = static_cast<uint>(card.mPartInstanceId.value());
    // The field is unsigned: without the clamp, -1 would turn into a huge level.
    head.mHighlightLevel = static_cast<std::uint64_t>(std::max(card.mHighlightLevel, 0));
    head.mLevel = static_cast<std::uint32_t>(std::max(card.mLevel, 0));
    head.mStatusBitField = card.mStatusBitField;
    head.mIsExpandable = HasAnnotationViews(card);

    // Starts at 1 because element 0 is the header marker without an entry.
    for (std::size_t e = 1; e < flattened[c].size(); ++e) {
      const tIdCardEntry& entry = *flattened[c][e].entry;
      const int depth = flattened[c][e].depth;
      int kind = tIdCardRow::cEntryGroup;
      // An entry with children is a group whatever its value; only leaves are sorted by value
      // type, with the default kind for types that are neither null nor HTML.
      if (entry.mChildren.empty()) {
        MetadataValueType type = MVT_Default;
        getMetadataValueType(entry.mValue, type);
        kind = type == MVT_Null ? tIdCardRow::cNullEntry
               : type == MVT_Html ? tIdCardRow::cHtmlEntry
                                  : tIdCardRow::cDefaultEntry;
      }
      // Nested entries have the card's header as parent too; their place in the tree shows only in
      // the depth stored in mLevel.
      tIdCardRow& row = next(kind, header);
      row.mKey = entry.mAttributeKey;
      row.mName = entry.mName;
      row.mUrl = entry.mUrl;
      row.mValue = entry.mValue;
      row.mHighlightLevel = static_cast<std::uint64_t>(std::max(entry.mHighlightLevel, 0));
      row.mLevel = static_cast<std::uint32_t>(depth);
      row.mIsExpandable = !entry.mChildren.empty();
      // In all-metadata mode groups start closed with their children hidden; otherwise everything
      // starts open.
      row.mIsExpanded = !allMetadata;
      row.mIsVisible = !(allMetadata && depth > 0);
    }
    if (card.mEntries.empty()) next(tIdCardRow::cEmpty, header);
    if (card.mIsLeafInstance) {
      auto geometry = [&](int geometryKind) -> tIdCardRow& {
        tIdCardRow& row = next(tIdCardRow::cGeometry, header);
        row.mGeometryKind = geometryKind;
        return row;
      };
      if (card.mIsFilled) geometry(3).mTransformation = card.mTransformation;
      if (card.mBox.Extent[0] >= 0.0f) {
        geometry(1).mBox = card.mBox;
        geometry(2).mBox = card.mBox;
      }
      if (card.mOBBDiagonalSquared >= 0.0f) geometry(4).mOBBDiagonalSquared = card.mOBBDiagonalSquared;
    }
    for (const AttachedDocumentInfo& document : card.mDocuments) {
      tIdCardRow& row = next(tIdCardRow::cDocument, header);
      row.mDocumentId = QByteArray::fromStdString(document.id);
      row.mMimeType = QByteArray::fromStdString(document.mimeType);
      // Document rows borrow fields: the timestamp sits in mHighlightLevel, the name in mKey and
      // the description in mName. placeRowWidget() undoes this, so change both together.
      row.mHighlightLevel = static_cast<std::uint64_t>(document.timestamp);
      row.mKey = QString::fromStdString(document.name);
      row.mName = QString::fromStdString(document.description);
      row.mUrl = QString::fromStdString(document.url);
    }
    next(tIdCardRow::cLevelFooter, -1);
  }
  assert(index == count);

  mModel->setScrollToLevel(static_cast<std::uint32_t>(std::max(selectedLevel, 0)));
  mModel->updateLayout();
  // Has to be signed, as the content may be shorter than the list: 200 - 500 gives -300, which
  // hides the bar.
  const auto maximum = static_cast<std::int64_t>(mModel->mContentHeight) - height();
  // A bar that appears or goes changes the width left for the content, so the layout is settled
  // before the rows take that width. layoutRows() then moves the bar from 0 to the model's offset.
  if (updateScrollBar(maximum, 0)) layout()->activate();
  layoutRows();
}

bool MetadataLumerisWidget::updateScrollBar(std::int64_t maximum, int value) {
  QScrollBar* bar = mForm->uiScroll;
  // Without the blocker, setRange() and setValue() could call onScrollChanged() and start another
  // layout in the middle of this one.
  const QSignalBlocker blocker(bar);
  const bool show = maximum > 0;
  const bool changed = bar->isHidden() == show;
  bar->setVisible(show);
  // The range comes before the value, as setValue() clamps to the range in force.
  bar->setRange(0, static_cast<int>(std::max<std::int64_t>(0, maximum)));
  bar->setValue(value);
  return changed;
}

void MetadataLumerisWidget::scrollToLevel(int level) {
  if (level < 0) return;
  mModel->scrollToLevel(static_cast<std::uint32_t>(level));
  if (static_cast<std::uint64_t>(mForm->uiScroll->sliderPosition()) != mModel->mScrollOffset || mModel->mIsDirty)
    layoutRows();
}

QWidget* MetadataLumerisWidget::takeWidget(int kind) const {
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  const RowClass& rowClass = kRowClasses[kind];
  // Null without a pool; the row then keeps its space and stays blank.
  return builder && rowClass.take ? rowClass.take(*builder) : nullptr;
}

void MetadataLumerisWidget::giveBackWidget(int kind, QWidget* widget) const {
  widget->hide();
  // Detached from the content, so the next layoutRows() does not find it among the widgets on
  // screen.
  widget->setParent(nullptr);
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  const RowClass& rowClass = kRowClasses[kind];
  // Without the pool that made it, nobody else would delete it.
  if (builder && rowClass.giveBack)
    rowClass.giveBack(*builder, widget);
  else
    delete widget;
}

// Gives each row in view a widget, in order of preference: the one that already shows it, one of
// the same kind left over, one from the pool. Widgets still unused at the end go back.
void MetadataLumerisWidget::layoutRows() {
  // The widgets that show rows now, by kind and by the row they show.
  std::multimap<std::size_t, QWidget*> shown[kKindCount];
  for (QObject* child : mForm->uiContent->children()) {
    auto* widget = qobject_cast<MetadataIdWidget*>(child);
    const int kind = widget ? kindOfClassName(widget->metaObject()->className()) : -1;
    if (kind >= 0) shown[kind].emplace(widget->mId, widget);
  }

  tIdCardItemView& model = *mModel;
  model.updateLayout();
  model.mCursorRow = model.mFirstRow;
  model.mCursorTop = model.mFirstRowTop;
  // Top of the first row relative to the list, negative when it is partly scrolled out: row top 80
  // and offset 100 give -20.
  auto y = static_cast<std::int64_t>(model.mFirstRowTop) - static_cast<std::int64_t>(model.mScrollOffset);
  std::vector<std::pair<const tIdCardRow*, std::int64_t>> waiting;
  while (const tIdCardRow* row = model.nextVisibleRow()) {
    assert(row->mKind >= 0 && row->mKind < kKindCount);
    auto& widgets = shown[row->mKind];
    const auto own = widgets.find(static_cast<std::size_t>(row->mIndex));
    if (own != widgets.end()) {
      QWidget* widget = own->second;
      widgets.erase(own);
      placeRowWidget(*row, widget, y);
    } else if (widgets.empty()) {
      if (QWidget* widget = takeWidget(row->mKind)) placeRowWidget(*row, widget, y);
    } else {
      // Leftover widgets may still belong to rows further down, so this row waits. With widgets of
      // one kind on rows 4 and 5 and rows 3 and 4 now in view, row 4 keeps its own and row 3 then
      // gets the one of row 5.
      waiting.emplace_back(row, y);
    }
    y += static_cast<std::int64_t>(row->mHeight);
  }
  for (const auto& [row, top] : waiting) {
    auto& widgets = shown[row->mKind];
    QWidget* widget = nullptr;
    if (!widgets.empty()) {
      widget = widgets.begin()->second;
      widgets.erase(widgets.begin());
    } else {
      widget = takeWidget(row->mKind);
    }
    if (widget) placeRowWidget(*row, widget, top);
  }
  for (int kind = 0; kind < kKindCount; ++kind)
    for (const auto& [id, widget] : shown[kind]) giveBackWidget(kind, widget);

  model.updateLayout();
  const std::int64_t maximum =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(model.mContentHeight) - height());
  QScrollBar* bar = mForm->uiScroll;
  // The model's offset or content height may no longer match the bar; the bar follows the model
  // here, and only if it differs.
  if (static_cast<std::uint64_t>(bar->sliderPosition()) != model.mScrollOffset || bar->maximum() != maximum) {
    const int contentWidth = mForm->uiContent->width();
    if (updateScrollBar(maximum, static_cast<int>(model.mScrollOffset))) {
      // The bar came or went: the rows take the new width of the content.
      layout()->activate();
      // Repeated only on a real change of width, since the rows placed so far have the old width
      // fixed.
      if (mForm->uiContent->width() != contentWidth) layoutRows();
    }
  }
}

void MetadataLumerisWidget::placeRowWidget(const tIdCardRow& row, QWidget* widget, std::int64_t y) {
  const int width = mForm->uiContent->width();
  const auto height = static_cast<int>(row.mHeight);
  if (widget->width() != width || widget->height() != height) {
    widget->resize(width, height);
    widget->setFixedSize(width, height);
  }
  const auto index = static_cast<std::size_t>(row.mIndex);
  switch (row.mKind) {
  case tIdCardRow::cLevelHeader:
    static_cast<MetadataPartHeaderWidget*>(widget)->setPart(index, row.mName, row.mValue.toUInt(), row.mStatusBitField,
                                                            static_cast<int>(row.mLevel), row.mIsExpandable);
    break;
  case tIdCardRow::cNullEntry:
  case tIdCardRow::cDefaultEntry:
  case tIdCardRow::cHtmlEntry:
    static_cast<MetadataDefaultWidgetBase*>(widget)->setData(index, row.mKey, row.mUrl, row.mName, row.mValue,
                                                             static_cast<int>(row.mHighlightLevel),
                                                             static_cast<int>(row.mLevel), mModel.get());
    break;
  case tIdCardRow::cEntryGroup:
    static_cast<MetadataExpandingWidget*>(widget)->setData(index, row.mKey, row.mUrl, row.mName, row.mValue,
                                                           static_cast<int>(row.mHighlightLevel),
                                                           static_cast<int>(row.mLevel), row.mIsExpanded, this);
    break;
  case tIdCardRow::cGeometry:
    // The widget keeps the address of the row, so any change of mRows has to be followed by
    // layoutRows().
    static_cast<MetadataGeometryWidget*>(widget)->setData(row);
    break;
  case tIdCardRow::cDocument: {
    AttachedDocumentInfo document;
    document.id = row.mDocumentId.toStdString();
    document.mimeType = row.mMimeType.toStdString();
    document.timestamp = static_cast<std::int64_t>(row.mHighlightLevel);
    document.name = row.mKey.toStdString();
    document.description = row.mName.toStdString();
    document.url = row.mUrl.toStdString();
    auto* documentRow = static_cast<AttachedDocumentWidget*>(widget);
    // A row that stays in view keeps its request, its answer and its url.
    const AttachedDocumentInfo& shown = documentRow->getAttachedDocument();
    if (documentRow->mId != index || shown.id != document.id || shown.timestamp != document.timestamp ||
        shown.url != document.url || shown.name != document.name || shown.description != document.description ||
        shown.mimeType != document.mimeType)
      documentRow->setAttachedDocument(index, document, this);
    break;
  }
  default:
    // These rows get no data, but need the index for layoutRows() to find them again.
    static_cast<MetadataIdWidget*>(widget)->mId = index;
    break;
  }
  // Only a widget fresh from the pool has no parent. setParent() leaves it hidden, so it is shown,
  // but after the move, or it could flash at its old place.
  const bool hadParent = widget->parentWidget() != nullptr;
  if (!hadParent) widget->setParent(mForm->uiContent);
  widget->move(0, static_cast<int>(y));
  if (!hadParent) widget->show();
}

void MetadataLumerisWidget::onScrollChanged(int pValue) {
  tIdCardItemView& model = *mModel;
  if (pValue < 0) return;
  const auto value = static_cast<std::uint64_t>(pValue);
  if (model.mContentHeight > model.mViewportHeight) {
    // Beyond the last offset nothing happens: content 1000 and viewport 300 allow values up to
    // 700. The test before keeps this unsigned subtraction from wrapping.
    if (value > model.mContentHeight - model.mViewportHeight) return;
    if (value != model.mScrollOffset) {
      model.mScrollOffset = value;
      model.mIsDirty = true;
    }
  } else if (value != 0) {
    return;
  }
  layoutRows();
}

void MetadataLumerisWidget::wheelEvent(QWheelEvent* event) {
  QWidget::wheelEvent(event);
  // A wheel notch is 120 units; turning away from the user is positive and must lower the value,
  // hence the minus. Deltas below one notch give 0 steps.
  const int steps = event->angleDelta().y() / -120;
  QScrollBar* bar = mForm->uiScroll;
  int delta = 0;
  // With Ctrl or Shift one event scrolls by a page at most, however many notches it carries.
  // Otherwise one notch at 3 wheel lines and a single step of 20 moves 60.
  if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
    delta = std::clamp(steps * bar->pageStep(), -bar->pageStep(), bar->pageStep());
  else
    delta = bar->singleStep() * QApplication::wheelScrollLines() * steps;
  if (delta != 0) bar->setValue(bar->value() + delta);
}

void MetadataLumerisWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  tIdCardItemView& model = *mModel;
  const auto viewport = static_cast<std::uint64_t>(std::max(0, height()));
  if (viewport != model.mViewportHeight) {
    model.mViewportHeight = viewport;
    // Keeps the offset within the content: at content 1000 and offset 700, a viewport growing from
    // 300 to 400 pulls the offset back to 600.
    if (viewport >= model.mContentHeight)
      model.mScrollOffset = 0;
    else if (model.mContentHeight - viewport < model.mScrollOffset)
      model.mScrollOffset = model.mContentHeight - viewport;
    model.mIsDirty = true;
  }
  // Runs even if the height is unchanged, because the width may not be.
  layoutRows();
}

void MetadataLumerisWidget::onChildExpandingChanged(std::size_t pChild, bool pIsExpanded) {
  mModel->setRowExpanded(pChild, pIsExpanded);
  layoutRows();
}

void MetadataLumerisWidget::initializeWidgetPool() {
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  if (!builder) return;
  // Registered before the warm-up, which already takes widgets. Factories such as
  // MetadataGeometryWidget's cast the user data to the application type, so mApplication must be
  // passed with them.
  builder->registerWidgetFactory<MetadataNullWidget>(mApplication);
  builder->registerWidgetFactory<MetadataDefaultWidget>(mApplication);
  builder->registerWidgetFactory<MetadataHtmlWidget>(mApplication);
  builder->registerWidgetFactory<MetadataExpandingWidget>(mApplication);
  builder->registerWidgetFactory<AttachedDocumentWidget>(mApplication);
  builder->registerWidgetFactory<MetadataPartHeaderWidget>(mApplication);
  builder->registerWidgetFactory<MetadataGeometryWidget>(mApplication);
  builder->registerWidgetFactory<MetadataPartFooterWidget>(nullptr);
  builder->registerWidgetFactory<MetadataEmptyWidget>(nullptr);
  for (const auto& [kind, count] : kWarmUp) {
    // All widgets of a kind are held before any goes back; returned one by one, the same widget
    // could come out each time and the pool would not grow.
    std::vector<QWidget*> taken;
    for (int i = 0; i < count; ++i)
      if (QWidget* widget = takeWidget(kind)) taken.push_back(widget);
    for (QWidget* widget : taken) giveBackWidget(kind, widget);
  }
  // The opener captures nothing, so it does not depend on this list's lifetime. exec() blocks
  // until the viewer is closed.
  MetadataDefaultWidgetBase::SetHtmlOpener([](const QString& title, const QString& html) {
    HtmlViewer viewer;
    viewer.setContent(title, html);
    viewer.exec();
  });
}

} // namespace kv::client
