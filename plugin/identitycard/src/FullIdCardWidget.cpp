/*
 * Combines a strip of level buttons, the metadata list and the document panel for one path of
 * cards. setIdCards stores the path and fills the document panel; refreshIdCard then gives the
 * list either the whole path or, in FavouriteMode, one merged card. The selected level belongs to
 * the card manager: clicks and wheel steps set it there, and showLevel brings buttons and list in
 * line. In AllMetadataMode the list's visible part is turned into fractions of the path and
 * painted as a band on the strip. startWaiting and showMessageFrame begin and end a wait.
 */
#include <LumerisPlugin/FullIdCardWidget.h>

#include <LumerisPlugin/DocumentWidget.h>
#include <LumerisPlugin/IdCardCopies.h>
#include <LumerisPlugin/IdCardFavourites.h>
#include <LumerisPlugin/IdCardHierarchyButton.h>
#include <LumerisPlugin/IdCardHierarchyViewer.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataFilterWidget.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include "ui_FullIdCardWidget.h"

#include <AppWidgetKit/PlainText.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace kv::client {

namespace {

const QString kGeometricInformationKey = QStringLiteral("..Geometric Information");

// Expects index below count. With three cards the shapes are first, middle and last, the last one
// depending on leaf; a lone card gets the single shape.
int ButtonShape(std::size_t index, std::size_t count, bool leaf) {
  if (index + 1 < count) return index == 0 ? IdCardHierarchyButton::FirstShape : IdCardHierarchyButton::MiddleShape;
  if (count == 1) return IdCardHierarchyButton::SingleShape;
  return leaf ? IdCardHierarchyButton::LastLeafShape : IdCardHierarchyButton::LastShape;
}

} // namespace

FullIdCardWidget::FullIdCardWidget(kal::qzDMIApplication* application, QWidget* parent)
    : QWidget(parent), mApplication(application), mForm(std::make_unique<Ui::FullIdCardWidget>()),
      mSplitter(new QSplitter(Qt::Vertical, this)), mDelayTimer(new QTimer(this)) {
  mForm->setupUi(this);
  mSplitter->setObjectName(QStringLiteral("splitter"));
  // The panels are resized once the handle is released, not during the drag.
  mSplitter->setOpaqueResize(false);
  mMetadataList = new MetadataLumerisWidget(application, this);
  mFilterDialog = std::make_unique<MetadataFilterWidget>(application);

  // This first state has to agree with mIsEmpty, as refreshIdCard switches these frames only when
  // emptiness changes.
  mForm->metadataFrame->hide();
  mForm->emptyStateFrame->show();
  mForm->IdCardFrame->hide();
  mForm->hierarchyScrollArea->installEventFilter(this);
  // Wheel events reach the strip through its viewport first.
  mForm->hierarchyScrollArea->viewport()->installEventFilter(this);
  // The band is painted from this frame's paint event, see eventFilter.
  mForm->filterFrame->installEventFilter(this);

  mSplitter->insertWidget(0, mForm->documentFrame);
  mSplitter->insertWidget(1, mForm->idCardMainFrame);
  for (int i = 0; i < 2; ++i) {
    mSplitter->setCollapsible(i, false);
    mSplitter->setStretchFactor(i, 1);
  }
  mSplitter->setSizes({static_cast<int>(height() * 0.6), static_cast<int>(height() * 0.4)});
  layout()->addWidget(mSplitter);
  mForm->metadataLayout->addWidget(mMetadataList);

  mForm->dropShadowFrame->setElevationLevel(1);
  QScrollBar* bar = mMetadataList->getScrollBar();
  // Both signals matter: scrolling moves the visible part, and a new range changes how much of the
  // list it covers.
  connect(bar, &QScrollBar::valueChanged, this, &FullIdCardWidget::recomputeHierachyRange);
  connect(bar, &QScrollBar::rangeChanged, this, &FullIdCardWidget::recomputeHierachyRange);
  showMessageFrame(false);
  mForm->multiBranchButton->hide();
  // A wait that ends within 350 ms shows no busy bar. The timer must stay repeating, because
  // isWaiting reads its active state and a single shot timer would end the wait at its first
  // timeout.
  mDelayTimer->setInterval(350);
  connect(mDelayTimer, &QTimer::timeout, this, &FullIdCardWidget::onDelayWaitTimeout);
}

FullIdCardWidget::~FullIdCardWidget() {
  for (IdCardHierarchyButton* button : mHierarchyButtons) button->hide();
  mForm->metadataFrame->hide();
  mForm->emptyStateFrame->show();
  // The list gives its rows back to the pool while its panel still stands.
  delete mMetadataList;
}

// Falls back to level 0 without a manager.
int FullIdCardWidget::selectedLevel() const {
  const IdCardManager* manager = IdCardRowNeighbours::Of(mApplication).manager;
  return manager ? manager->getSelectedLevel() : 0;
}

// setIdCards calls this for each new path in FavouriteMode, which also catches up when the
// settings did not exist earlier. The unique connection keeps those calls from adding further
// refreshes per signal.
void FullIdCardWidget::followFavouriteKeys(bool follow) {
  SessionSettingsModel* settings = IdCardRowNeighbours::Of(mApplication).settings;
  if (!settings) return;
  if (follow)
    connect(settings, &SessionSettingsModel::filteredIdCardKeysChanged, this, &FullIdCardWidget::refreshIdCard,
            Qt::UniqueConnection);
  else
    disconnect(settings, &SessionSettingsModel::filteredIdCardKeysChanged, this, &FullIdCardWidget::refreshIdCard);
}

void FullIdCardWidget::setIdCards(const std::vector<tIdCard>& cards, bool error) {
  // Ends a running wait and clears an old message; it has to precede refreshIdCard, which may show
  // the error message.
  showMessageFrame(false);
  if (mDisplayMode == FavouriteMode) followFavouriteKeys(true);
  mIdCards = cards;
  mIsError = error;
  mForm->documentFrame->setApplication(mApplication);
  mForm->documentFrame->setIdCards(mIdCards, mIsError);
  refreshIdCard();
}

void FullIdCardWidget::refreshIdCard() {
  // The error path leaves buttons and list as they were, hidden behind the message frame.
  if (mIsError) {
    showMessageFrame(true);
    mForm->messageLabel->setText(QStringLiteral("IdCard Error"));
    return;
  }
  const std::vector<tIdCard> displayed = buildDisplayedIdCards();
  if (displayed.empty() != mIsEmpty) {
    mIsEmpty = displayed.empty();
    mForm->metadataFrame->setVisible(!mIsEmpty);
    mForm->emptyStateFrame->setVisible(mIsEmpty);
  }
  // Buttons are added when a longer path comes and otherwise reused. After five cards, a path of
  // three hides buttons 3 and 4 below instead of deleting them.
  while (mHierarchyButtons.size() < mIdCards.size()) {
    auto* button = new IdCardHierarchyButton(this);
    button->hide();
    connect(button, &QPushButton::clicked, this, &FullIdCardWidget::onHierarchyButtonClicked);
    mHierarchyButtons.push_back(button);
    mForm->hierarchyLayout->insertWidget(mForm->hierarchyLayout->count() - 1, button);
  }
  const std::size_t count = mIdCards.size();
  for (std::size_t i = 0; i < count; ++i) {
    const tIdCard& card = mIdCards[i];
    IdCardHierarchyButton* button = mHierarchyButtons[i];
    button->setAppearance(ButtonShape(i, count, card.mIsLeafInstance), card.mHighlightLevel,
                          !card.mDocuments.empty() || !card.mAnnotationViews.empty());
    // onHierarchyButtonClicked reads this back as the level to select. The lower bound keeps a
    // negative level from wrapping to a huge unsigned number.
    button->setProperty("levelIndex", static_cast<uint>(std::max(card.mLevel, 0)));
    button->setToolTip(plaintext::forAutoFormat(card.mName));
    button->show();
  }
  for (std::size_t i = count; i < mHierarchyButtons.size(); ++i) mHierarchyButtons[i]->hide();
  const int level = selectedLevel();
  // The list is filled before showLevel, which may ask it for its visible range.
  mMetadataList->setIdCards(displayed, level);
  showLevel(level, false, true);
}

// Gives the whole path in AllMetadataMode, and also when settings or dictionary are missing, since
// the merge needs both. Otherwise the result is exactly one card.
std::vector<tIdCard> FullIdCardWidget::buildDisplayedIdCards() const {
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  if (mDisplayMode == AllMetadataMode || mIdCards.empty() || !neighbours.settings || !neighbours.dictionary)
    return mIdCards;
  // The merge depends on the selected level, which is why level changes in FavouriteMode call
  // refreshIdCard.
  tIdCard merged =
      idcardcopies::mergeFavouriteCard(mIdCards, selectedLevel(), *neighbours.settings, *neighbours.dictionary);
  // With the geometry key in the filter, the merged card takes box, diagonal, transformation and
  // fill state from the last card of the path, whatever level is selected.
  if (isFilteredIdCardKey(kGeometricInformationKey, *neighbours.settings)) {
    const tIdCard& deepest = mIdCards.back();
    merged.mBox = deepest.mBox;
    merged.mOBBDiagonalSquared = deepest.mOBBDiagonalSquared;
    merged.mTransformation = deepest.mTransformation;
    merged.mIsFilled = deepest.mIsFilled;
  }
  return {merged};
}

// The level argument decides which button is checked, while scrolling and revealing use the
// manager's selected level. Callers should therefore set the manager first.
void FullIdCardWidget::showLevel(int level, bool scrollList, bool revealButton) {
  mShownLevel = level;
  for (std::size_t i = 0; i < mHierarchyButtons.size(); ++i) {
    IdCardHierarchyButton* button = mHierarchyButtons[i];
    const bool checked = static_cast<int>(i) == level;
    if (button->isChecked() == checked) continue;
    // An exclusive button cannot be unchecked while it is the checked one.
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(true);
  }
  const int selected = selectedLevel();
  if (scrollList) mMetadataList->scrollToLevel(selected);
  if (revealButton) {
    int total = 0;
    int before = 0;
    for (std::size_t i = 0; i < mHierarchyButtons.size(); ++i) {
      // isHidden tells spare buttons apart even while the whole widget is off screen, where
      // isVisible would be false for every button.
      if (mHierarchyButtons[i]->isHidden()) continue;
      total += mHierarchyButtons[i]->width();
      if (static_cast<int>(i) < selected) before += mHierarchyButtons[i]->width();
    }
    QScrollBar* strip = mForm->hierarchyScrollArea->horizontalScrollBar();
    const int areaWidth = mForm->hierarchyScrollArea->width();
    // Set by hand because setValue below is limited to the current range, which may not include
    // newly shown buttons yet.
    strip->setMaximum(std::max(0, total - areaWidth));
    // Scrolls when the selected button lies outside the view. With eight buttons of 30, an area of
    // 120 and the strip at 0, level 2 starts at 60 and nothing moves; level 5 starts at 150, and
    // the value becomes the maximum, 120.
    if (before <= strip->value() || strip->value() + areaWidth <= before + 30)
      strip->setValue(std::min(before, strip->maximum()));
  }
  if (mDisplayMode == AllMetadataMode) recomputeHierachyRange();
}

// Each level takes an equal share of the range 0 to 1, however many rows it has. With four cards,
// a view from half of level 1 to half of level 2 gives 0.375 to 0.625.
void FullIdCardWidget::recomputeHierachyRange() {
  if (mDisplayMode != AllMetadataMode) return;
  if (mIdCards.empty()) {
    // No levels: no band rather than a division by zero.
    mHierarchyRangeStart = -1.0;
    mHierarchyRangeEnd = -1.0;
  } else {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    float firstFraction = 0.0f;
    float lastFraction = 1.0f;
    mMetadataList->getVisibleLevelRange(first, firstFraction, last, lastFraction);
    const auto n = static_cast<float>(mIdCards.size());
    mHierarchyRangeStart = std::max(0.0f, static_cast<float>(first) / n + firstFraction / n);
    mHierarchyRangeEnd = std::min(1.0f, static_cast<float>(last) / n + lastFraction / n);
  }
  // Schedules the frame's paint event, during which the band is drawn.
  mForm->filterFrame->update();
}

// May run only inside the paint event of filterFrame, as Qt allows no painter on a widget outside
// it. The value -1 for an empty path, or an empty range, draws nothing.
void FullIdCardWidget::paintRangeBand() {
  if (mHierarchyRangeStart < 0.0 || mHierarchyRangeEnd <= mHierarchyRangeStart) return;
  QWidget* frame = mForm->filterFrame;
  QWidget* content = mForm->hierarchyScrollAreaContent;
  // Counts 30 pixels per level: four levels make 120, so a range of 0.375 to 0.625 becomes a band
  // 45 pixels in and 30 wide.
  const double stripWidth = static_cast<double>(mIdCards.size()) * 30.0;
  // The content moves under the scroll area, so mapping its origin makes the band travel with the
  // buttons.
  const QPoint origin = content->mapTo(frame, QPoint(0, 0));
  const int bottom = origin.y() + content->height() - 1;
  const QRect band(static_cast<int>(stripWidth * mHierarchyRangeStart) + origin.x() +
                       mForm->hierarchyLayout->contentsMargins().left(),
                   static_cast<int>((bottom - origin.y() - 29) * 0.5 + 1),
                   static_cast<int>((mHierarchyRangeEnd - mHierarchyRangeStart) * stripWidth), 30);
  const QRect area(mForm->hierarchyScrollArea->mapTo(frame, QPoint(0, 0)), mForm->hierarchyScrollArea->size());
  QPainter painter(frame);
  // Keeps the band from spilling over the frame beside the visible strip.
  painter.setClipRect(area);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 30));
  painter.drawRect(band);
}

// Moves one level per wheel event, whatever the size of the delta, and stops at 0 and at the
// manager's maximum. At either end the level is unchanged and the manager is not called.
void FullIdCardWidget::stepLevel(int wheelDelta) {
  IdCardManager* manager = IdCardRowNeighbours::Of(mApplication).manager;
  if (!manager) return;
  const int selected = manager->getSelectedLevel();
  int level = selected;
  if (wheelDelta <= 0) {
    if (selected < manager->getMaxLevel()) level = selected + 1;
  } else if (selected > 0) {
    level = selected - 1;
  }
  if (level == selected) return;
  // The manager is set before the refresh, which reads the level back from it.
  manager->setSelectedLevel(level, true, true);
  if (mDisplayMode == FavouriteMode) refreshIdCard();
}

bool FullIdCardWidget::eventFilter(QObject* watched, QEvent* event) {
  const bool onStrip = watched == mForm->hierarchyScrollArea || watched == mForm->hierarchyScrollArea->viewport();
  if (onStrip && event->type() == QEvent::Wheel) {
    stepLevel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    // Consumed, or the scroll area would scroll the strip as well.
    return true;
  }
  // The event still goes on to the frame, so its own painting follows the band.
  if (watched == mForm->filterFrame && event->type() == QEvent::Paint && mDisplayMode == AllMetadataMode)
    paintRangeBand();
  return QWidget::eventFilter(watched, event);
}

// Relies on sender, so it works as a slot of the buttons; a direct call finds no button and
// returns.
void FullIdCardWidget::onHierarchyButtonClicked() {
  IdCardManager* manager = IdCardRowNeighbours::Of(mApplication).manager;
  const QObject* button = sender();
  if (!manager || !button) return;
  manager->setSelectedLevel(static_cast<int>(button->property("levelIndex").toUInt()), true, false);
  if (mDisplayMode == FavouriteMode) refreshIdCard();
}

// Switches between the two modes. The tool tip and icon name what the next click will do, and the
// refresh comes last because it reads the new mode.
void FullIdCardWidget::on_idcardModeSelector_clicked() {
  QPushButton* selector = mForm->idcardModeSelector;
  if (mDisplayMode == FavouriteMode) {
    mDisplayMode = AllMetadataMode;
    followFavouriteKeys(false);
    selector->setToolTip(QCoreApplication::translate("", "Show less metadata"));
    selector->setIcon(QIcon(QStringLiteral(":/icons/icons/idcard_less.png")));
  } else {
    mDisplayMode = FavouriteMode;
    followFavouriteKeys(true);
    selector->setToolTip(QCoreApplication::translate("", "Show all metadata"));
    selector->setIcon(QIcon(QStringLiteral(":/icons/icons/idcard_more.png")));
  }
  refreshIdCard();
}

void FullIdCardWidget::on_filterButton_clicked() {
  // Guarded: the session may be closed while the dialog runs, and another
  // session's settings may then take the same address.
  const QPointer<SessionSettingsModel> settings = IdCardRowNeighbours::Of(mApplication).settings;
  // A copy taken before the dialog runs, so that rejecting it can write the former keys back; any
  // other result leaves the settings as they are.
  const QStringList kept = settings ? settings->getFilteredIdCardKeys() : QStringList();
  if (mFilterDialog->exec() != QDialog::Rejected) return;
  // Restores the keys only if the settings object still exists and still belongs to the current
  // session.
  if (settings && settings == IdCardRowNeighbours::Of(mApplication).settings)
    settings->setFilteredIdCardKeys(kept);
}

void FullIdCardWidget::on_multiBranchButton_clicked() {
  IdCardManager* manager = IdCardRowNeighbours::Of(mApplication).manager;
  IdCardHierarchyViewer* viewer = manager ? manager->getHierarchyViewer() : nullptr;
  // Toggles the viewer; without a manager or viewer the click has no effect.
  if (viewer) viewer->setVisible(viewer->isHidden());
}

// The metadata stays disabled until showMessageFrame is called, with either argument.
void FullIdCardWidget::startWaiting() {
  mForm->metadataFrame->setEnabled(false);
  mDelayTimer->start();
}

bool FullIdCardWidget::isWaiting() const { return mDelayTimer->isActive(); }

// A maximum of 0, equal to the minimum, turns the Qt progress bar into a busy indicator.
void FullIdCardWidget::onDelayWaitTimeout() { mForm->waiterProgressBar->setMaximum(0); }

// Besides swapping the two frames this ends any wait: it stops the timer, enables the metadata and
// takes the bar out of its busy state. It also clears the label, so a message must be set after
// the call.
void FullIdCardWidget::showMessageFrame(bool show) {
  mForm->MessageFrame->setVisible(show);
  mForm->IdCardFrame->setVisible(!show);
  mForm->messageLabel->clear();
  mForm->documentFrame->hideWaitFrame();
  mDelayTimer->stop();
  mForm->metadataFrame->setEnabled(true);
  mForm->waiterProgressBar->setValue(0);
  mForm->waiterProgressBar->setMaximum(1);
}

// Tests the frame's own hidden flag, so the answer holds even while the window is not on screen.
bool FullIdCardWidget::isMessageFrameShown() const { return !mForm->MessageFrame->isHidden(); }

QString FullIdCardWidget::getMessage() const { return mForm->messageLabel->text(); }

void FullIdCardWidget::showMessage(const QString& text) {
  showMessageFrame(true);
  plaintext::setLabelText(*mForm->messageLabel, text);
}

// The first argument is ignored. The button appears from two branches on.
void FullIdCardWidget::setBranchCount(unsigned, std::size_t branchCount) {
  mBranchCount = branchCount;
  mForm->multiBranchButton->setVisible(branchCount > 1);
}

void FullIdCardWidget::setOtherTaskActive(bool active) {
  mOtherTaskActive = active;
  // Once the document panel is hidden, the splitter gives its space to the card panel.
  mForm->documentFrame->setVisible(!active);
}

} // namespace kv::client
