/*
 * Lists the documents of a path of cards, one group per card that has some, and highlights the
 * group of the selected level. setIdCards rebuilds the groups, while setApplication links the
 * highlight to the card manager. Resizing and changes of the scroll range both pass through
 * updateDocumentWidth, so the groups make room for the scroll bar. mShowDeepest holds the view at
 * the bottom until the user scrolls.
 */
#include <LumerisPlugin/DocumentWidget.h>

#include "ui_DocumentWidget.h"

#include <LumerisPlugin/DocumentSeparatorWidget.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>

#include <QResizeEvent>
#include <QScrollBar>

namespace kv::client {

DocumentWidget::DocumentWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<Ui::DocumentWidget>()) {
  mUi->setupUi(this);
  // The wait frame remains a child widget but no longer takes a place in the layout.
  mUi->verticalLayout_3->removeWidget(mUi->waitFrame);
  QScrollBar* bar = mUi->scrollArea->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, &DocumentWidget::updateDocumentWidth);
  // The range grows once the new groups are laid out, after setIdCards has already scrolled, so
  // the bottom has to be followed here.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (mShowDeepest) bar->setValue(maximum);
  });
  // Sent for slider actions such as dragging, not for setValue, so the scrolling done by this
  // class does not clear the flag.
  connect(bar, &QScrollBar::actionTriggered, this, [this] { mShowDeepest = false; });
  mUi->dropShadowFrame->setElevationLevel(1);
  setIdCards({}, false);
  mUi->collapseButton->hide();
}

DocumentWidget::~DocumentWidget() { clearSeparators(); }

// The first application given is kept. FullIdCardWidget calls this on each new set of cards, and
// the early return prevents repeated connections.
void DocumentWidget::setApplication(kal::qzDMIApplication* application) {
  if (mApplication || !application) return;
  mApplication = application;
  IdCardManager* manager = IdCardRowNeighbours::Of(mApplication).manager;
  if (!manager) return;
  connect(manager, &IdCardManager::selectedLevelChanged, this, &DocumentWidget::onSelectedLevelChanged);
  onSelectedLevelChanged(manager->getSelectedLevel());
}

void DocumentWidget::setIdCards(const std::vector<tIdCard>& cards, bool) {
  hideWaitFrame();
  clearSeparators();
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const tIdCard& card = cards[i];
    if (card.mDocuments.empty()) continue;
    auto* group = new DocumentSeparatorWidget(this);
    group->setDocuments(card.mName, card.mDocuments);
    group->setWidth(width());
    // The level is the card's index in the path, not the group's position: with documents on cards
    // 0 and 2, the second group has level 2.
    group->setProperty("level", static_cast<int>(i));
    QVBoxLayout* layout = mUi->verticalLayout_2;
    // Inserting before the layout's last item keeps that item at the end and the groups in card
    // order, deepest lowest.
    layout->insertWidget(layout->count() - 1, group);
    mSeparators.push_back(group);
  }
  const bool empty = mSeparators.empty();
  mUi->emptyStateFrame->setVisible(empty);
  mUi->scrollArea->setVisible(!empty);
  QScrollBar* bar = mUi->scrollArea->verticalScrollBar();
  mShowDeepest = true;
  bar->setValue(bar->maximum());
  // New groups know nothing of the selection, so the current level is applied again.
  if (mApplication)
    if (IdCardManager* manager = IdCardRowNeighbours::Of(mApplication).manager)
      onSelectedLevelChanged(manager->getSelectedLevel());
}

void DocumentWidget::hideWaitFrame() { mUi->waitFrame->hide(); }

void DocumentWidget::clearSeparators() {
  for (DocumentSeparatorWidget* group : mSeparators) {
    mUi->verticalLayout_2->removeWidget(group);
    // The group's destructor returns its rows to the pool.
    delete group;
  }
  mSeparators.clear();
}

void DocumentWidget::onSelectedLevelChanged(int pSelectedLevel) {
  for (DocumentSeparatorWidget* group : mSeparators) group->setSelected(group->property("level").toInt() == pSelectedLevel);
}

// A width of 300 with a visible bar of 12 leaves 288 for the groups.
void DocumentWidget::updateDocumentWidth() {
  int available = width();
  const QScrollBar* bar = mUi->scrollArea->verticalScrollBar();
  if (bar->isVisible()) available -= bar->width();
  for (DocumentSeparatorWidget* group : mSeparators) group->setWidth(available);
}

void DocumentWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateDocumentWidth();
}

} // namespace kv::client
